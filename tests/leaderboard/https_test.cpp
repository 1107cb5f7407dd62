// HTTPS with certificate checks on: a self-signed test server is refused as a network
// failure, and trusted once the settings name its certificate as an extra CA file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/curl/curl_http.h"

namespace {

// Makes a fresh key and certificate for the test and serves one path over TLS with them. The
// server runs on its own thread, while Get builds a new client per call, so no setting or
// connection carries over from one call to the next.
class SelfSignedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = ::testing::TempDir() + "/vaylo-https-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout " + dir + "/key.pem -out " + dir +
                            "/cert.pem > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a certificate";
    server = std::make_unique<httplib::SSLServer>((dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str());
    ASSERT_TRUE(server->is_valid());
    server->Get("/vaylo/GetLowScore.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("1200", "text/plain");
    });
    port = server->bind_to_any_port("127.0.0.1");
    // The port was bound above, so its number is known before this thread starts.
    thread = std::thread([this] { server->listen_after_bind(); });
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp failed, so the server may be null and the thread
    // not started. Stopping comes first because join waits for listen_after_bind to return.
    if (server) server->stop();
    if (thread.joinable()) thread.join();
    std::filesystem::remove_all(dir);
  }
  eng::HttpResult Get(const eng::HttpLimits& limits) {
    eng::CurlHttp http(limits);
    auto p = http.Get("https://127.0.0.1:" + std::to_string(port) + "/vaylo/GetLowScore.php");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!p.ready() && std::chrono::steady_clock::now() < end) {
      http.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(p.ready());
    return p.ready() ? p.value() : eng::HttpResult{};
  }

  std::string dir;
  std::unique_ptr<httplib::SSLServer> server;
  int port = 0;
  std::thread thread;
};

TEST_F(SelfSignedServer, IsRefusedUnlessItsCertificateIsTrustedAsAnExtraCa) {
  const eng::HttpResult refused = Get(eng::HttpLimits{});
  EXPECT_EQ(refused.kind, eng::HttpResult::Kind::NetworkError);
  // A closed port would be a network failure too; the word in the error text ties this one to the
  // certificate check.
  EXPECT_NE(refused.error.find("certificate"), std::string::npos) << refused.error;

  eng::HttpLimits trusting;
  // A self-signed certificate is its own issuer, so the file itself can serve as the CA.
  trusting.extraCaFile = dir + "/cert.pem";
  const eng::HttpResult r = Get(trusting);
  EXPECT_EQ(r.kind, eng::HttpResult::Kind::Body) << r.error;
  EXPECT_EQ(r.body, "1200");
}

}  // namespace
