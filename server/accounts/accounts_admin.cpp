// `vaylo-server admin devices ACCOUNT` and `admin revoke ACCOUNT DEVICE`.
#include "server/accounts/accounts_admin.h"

#include <iostream>

#include "server/accounts/accounts_store.h"

namespace vs::accounts {

// Any exception, whether from opening the store or from a later query, ends in the catch below as
// one line on standard error and status 1.
int RunAccountsAdmin(const ServerOptions& o, const StoreSettings& settings) {
  try {
    auto store = AccountsStore::Open(o.database, o.dataDir, settings);
    // Asked first so that an unknown account is reported as such, and not as an empty device list
    // or a missing device.
    if (!store->AccountExists(o.adminAccount)) {
      std::cerr << "vaylo-server: no account " << o.adminAccount << "\n";
      return 1;
    }
    if (o.adminAction == "devices") {
      std::cout << "device\tname\tcreated\tlast seen (Unix seconds)\n";
      for (const Device& d : store->Devices(o.adminAccount))
        std::cout << d.id << "\t" << d.name << "\t" << d.createdAt << "\t" << d.lastSeen << "\n";
      return 0;
    }
    // Anything but "devices" is handled as a revoke, so a third action needs its own branch above
    // this line.
    if (!store->RevokeDevice(o.adminAccount, o.adminDevice)) {
      std::cerr << "vaylo-server: account " << o.adminAccount << " has no device " << o.adminDevice << "\n";
      return 1;
    }
    std::cout << "revoked device " << o.adminDevice << " of account " << o.adminAccount
              << "; it is signed out at its next request\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vaylo-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace vs::accounts
