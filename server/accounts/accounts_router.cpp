// Routing between the boards and the accounts.
#include "server/accounts/accounts_router.h"

#include "server/server_options.h"

namespace vs::accounts {

// Both handlers are held by reference and must outlive the router. "health" is appended directly,
// so the normalised base path has to end in a slash: "/api/" gives "/api/health".
AccountsRouter::AccountsRouter(http::Handler& boards, AccountsServer& accounts, std::string basePath)
    : boards_(boards), accounts_(accounts), health_(NormaliseBasePath(std::move(basePath)) + "health") {}

http::Lane AccountsRouter::AnswerAtOnce(const http::Request& req, http::Response& res) {
  if (accounts_.Owns(req.path)) return accounts_.AnswerAtOnce(req, res);
  http::Lane lane = boards_.AnswerAtOnce(req, res);
  // The accounts' metrics are added only to a page the boards have already finished with status
  // 200; an error answer goes out unchanged.
  if (lane == http::Lane::Done && req.path == "/metrics" && res.status == 200) res.body += accounts_.RenderMetrics();
  return lane;
}

void AccountsRouter::Answer(const http::Request& req, http::Response& res) {
  if (accounts_.Owns(req.path)) return accounts_.Answer(req, res);
  // The boards answer first, and the accounts' database is asked only if they report 200, so a
  // failure of the boards keeps its own status and text.
  boards_.Answer(req, res);
  // Healthy only when the accounts' tables answer too.
  if (req.path == health_ && res.status == 200 && !accounts_.Healthy()) {
    res.status = 503;
    res.body = "the accounts' database does not answer\n";
  }
}

void AccountsRouter::Finished(const http::Request& req, const http::Response& res, double seconds) {
  // A request that ended before its path was known has an empty path and is counted by the boards.
  if (!req.path.empty() && accounts_.Owns(req.path)) return accounts_.Finished(req, res, seconds);
  boards_.Finished(req, res, seconds);
}

void AccountsRouter::Refused(const http::Request& partial, http::Response& res) { boards_.Refused(partial, res); }

}  // namespace vs::accounts
