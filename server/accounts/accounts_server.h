// The HTTP side of the game-services accounts, under the boards' base path:
//   POST   account                 a new anonymous account; answers this device's token
//   DELETE account                 the account, its devices and saved games, gone
//   POST   account/link-code       a one-time code (10 minutes) another device can enter
//   POST   account/link            code=...: joins that account with a token of its own
//   POST   account/sign-out        revokes this device's token
//   GET    account/devices         the account's devices, one a line
//   DELETE account/devices/ID      revokes one of them
//   GET|PUT|DELETE saves/NAME      a saved game (the body is its bytes; metadata in headers)
//   GET    saves                   the names of the saved games
//   GET    achievements            the unlocked achievements; PUT achievements/ID unlocks one
// Every request but the first two POSTs carries "Authorization: Bearer TOKEN". What can
// be refused without the database (form, sizes, rate limits) is refused on the I/O thread.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "server/accounts/accounts_store.h"
#include "server/client_address.h"
#include "server/http/http_server.h"
#include "server/rate_limit.h"
#include "server/server_options.h"

namespace spdlog {
class logger;
}

namespace vs::accounts {

// Saved-game metadata travels in these headers; the description is percent-encoded UTF-8.
inline constexpr const char* kVersionHeader = "X-Version";          // the version answered or committed
inline constexpr const char* kBaseVersionHeader = "X-Base-Version";  // the version a commit was made on (0: new)
inline constexpr const char* kPlayedHeader = "X-Played-Ms";
inline constexpr const char* kDescriptionHeader = "X-Description";

class AccountsServer : public http::Handler {
 public:
  AccountsServer(const ServerOptions& options, AccountsStore& store, AddressResolver resolver,
                 std::shared_ptr<spdlog::logger> accessLog);

  // Whether the path is one of the accounts' (else the boards answer it).
  bool Owns(const std::string& path) const;
  // The body limit of a request with this head: a saved game's commit takes up to
  // --max-save-bytes, every other request `otherwise` (--max-body-bytes).
  std::size_t BodyBytesFor(const http::Request& head, std::size_t otherwise) const;

  http::Lane AnswerAtOnce(const http::Request& req, http::Response& res) override;
  void Answer(const http::Request& req, http::Response& res) override;
  void Finished(const http::Request& req, const http::Response& res, double seconds) override;
  void Refused(const http::Request& partial, http::Response& res) override;

  // The accounts' lines of the metrics page.
  std::string RenderMetrics() const;
  bool Healthy() { return store_.Healthy(); }

  enum class Route { Create, Delete, LinkCode, Link, SignOut, Devices, Revoke, Save, Saves, Achievement,
                     Achievements, Unknown };

 private:
  struct Call {
    Route route = Route::Unknown;
    std::string name;         // a saved game's name or an achievement's id
    std::int64_t device = 0;  // Revoke: the device
  };
  // Parses and checks the request; false with `res` set when it is refused.
  bool Check(const http::Request& req, Call& call, http::Response& res) const;
  bool Limited(RateLimiter& limiter, const std::string& key, http::Response& res);
  void Run(const Call& call, const http::Request& req, http::Response& res);
  std::string ClientOf(const http::Request& req) const;

  ServerOptions options_;
  AccountsStore& store_;
  AddressResolver resolver_;
  std::shared_ptr<spdlog::logger> accessLog_;
  std::string prefix_;  // the base path
  RateLimiter requestLimiter_;  // every accounts request, per address
  RateLimiter createLimiter_;   // new accounts, per address
  RateLimiter linkLimiter_;     // link attempts, per address
  RateLimiter failedLinks_;     // wrong codes, from all addresses together
  RateLimiter codeLimiter_;     // new link codes, per account
  static constexpr int kRoutes = static_cast<int>(Route::Unknown) + 1;
  static constexpr std::array<int, 12> kStatuses = {200, 400, 401, 403, 404, 405, 409, 411, 413, 429, 503, 0};
  std::array<std::array<std::atomic<std::uint64_t>, kStatuses.size()>, kRoutes> counts_{};
};

}  // namespace vs::accounts
