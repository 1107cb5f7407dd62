// Placeholder until the PostgreSQL engine lands: a postgresql:// URL is refused clearly.
#include "server/store/postgres/postgres_store.h"

#include <stdexcept>

namespace vs {

std::unique_ptr<Store> OpenPostgresStore(const std::string& url) {
  (void)url;
  throw std::runtime_error("PostgreSQL support is not built yet");
}

}  // namespace vs
