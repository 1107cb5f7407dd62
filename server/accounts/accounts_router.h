// Puts the accounts beside the boards on one HTTP server: the accounts' paths go to the
// accounts, every other request to the boards; the metrics page and the health check
// cover both.
#pragma once

#include "server/accounts/accounts_server.h"
#include "server/http/http_server.h"

namespace vs::accounts {

class AccountsRouter : public http::Handler {
 public:
  AccountsRouter(http::Handler& boards, AccountsServer& accounts, std::string basePath);

  http::Lane AnswerAtOnce(const http::Request& req, http::Response& res) override;
  void Answer(const http::Request& req, http::Response& res) override;
  void Finished(const http::Request& req, const http::Response& res, double seconds) override;
  void Refused(const http::Request& partial, http::Response& res) override;

 private:
  http::Handler& boards_;
  AccountsServer& accounts_;
  std::string health_;  // the health check's path
};

}  // namespace vs::accounts
