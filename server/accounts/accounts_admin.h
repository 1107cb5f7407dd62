// The operator's commands on the accounts: list an account's devices, revoke one.
#pragma once

#include "server/server_options.h"
#include "server/store/store.h"

namespace vs::accounts {

// Runs `admin devices` or `admin revoke`; prints to standard output, errors to standard
// error; returns the exit status (1: no such account or device, or the database failed).
int RunAccountsAdmin(const ServerOptions& options, const StoreSettings& settings);

}  // namespace vs::accounts
