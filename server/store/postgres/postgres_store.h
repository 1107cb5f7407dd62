// The PostgreSQL engine: several server processes sharing one database.
#pragma once

#include <memory>
#include <string>

#include "server/store/store.h"

namespace vs {

// Connects to `url` (postgresql://…), runs the schema migrations and returns the store.
// Throws std::runtime_error with a clear message when the database cannot be used.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, const StoreSettings& settings = {});

}  // namespace vs
