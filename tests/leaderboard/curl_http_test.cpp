// The libcurl client against a peer on 127.0.0.1: how every kind of answer is sorted
// (body, HTTP error, network failure), the limits on time and size, and the form.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "platform/curl/curl_http.h"
#include "platform/curl/curl_library.h"
#include "tests/leaderboard/peer_server.h"

namespace {

using eng::HttpResult;
using peertest::Answer;
using Kind = HttpResult::Kind;

// Polls until the request is answered, at most `seconds` of wall time.
HttpResult Wait(eng::CurlHttp& http, eng::Pending<HttpResult> p, double seconds = 5) {
  // Nothing else in these tests calls Poll while a request is open, so this loop drives the client
  // itself. Each turn polls once and sleeps 1 ms, and a finished request is noticed at the next
  // check of ready().
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!p.ready() && std::chrono::steady_clock::now() < end) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(p.ready()) << "no answer within " << seconds << " s";
  // A timeout is recorded as a failed expectation, but the test goes on with a default result, so
  // value() is not read from a request that has no answer.
  return p.ready() ? p.value() : HttpResult{};
}

// One crafted answer and the result expected for it. The body and the too-large flag are compared
// in every case, the status only when the expected kind is not a network failure.
struct AnswerCase {
  const char* name;
  Answer answer;
  Kind kind;
  long status;
  std::string body;
  bool tooLarge;
};

class CurlAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CurlAnswers, AreSortedIntoTheirKind) {
  const AnswerCase& c = GetParam();
  peertest::PeerServer peer;
  peer.Set("x.php", c.answer);
  eng::CurlHttp http;
  const HttpResult r = Wait(http, http.Get(peer.base() + "x.php"));
  EXPECT_EQ(r.kind, c.kind) << r.error;
  // A network failure may strike before or after a status line, so its status is left unchecked;
  // the 0 in the ClosedMidBody row is only a filler.
  if (c.kind != Kind::NetworkError) {
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_EQ(r.body, c.body);
  EXPECT_EQ(r.tooLarge, c.tooLarge);
  // The client must have let go of the finished request, not just filled in its result.
  EXPECT_EQ(http.pendingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Peer, CurlAnswers,
    ::testing::Values(
        AnswerCase{"Body", {Answer::How::Text, 200, "Alice|1200"}, Kind::Body, 200, "Alice|1200", false},
        AnswerCase{"EmptyBody", {Answer::How::Text, 200, ""}, Kind::Body, 200, "", false},
        // An error keeps its text (a refused nickname says so); a redirect's is dropped.
        AnswerCase{"NotFound", {Answer::How::Text, 404, "missing"}, Kind::HttpError, 404, "missing", false},
        AnswerCase{"ServerError", {Answer::How::Text, 503, ""}, Kind::HttpError, 503, "", false},
        AnswerCase{"RedirectNotFollowed", {Answer::How::Redirect, 302, "http://127.0.0.1:9/elsewhere"},
                   Kind::HttpError, 302, "", false},
        AnswerCase{"ClosedMidBody", {Answer::How::CutMidBody, 200, ""}, Kind::NetworkError, 0, "", false},
        AnswerCase{"HugeWithLength", {Answer::How::HugeSized, 200, ""}, Kind::Body, 200, "", true},
        AnswerCase{"HugeChunked", {Answer::How::HugeChunked, 200, ""}, Kind::Body, 200, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurlHttp, AHungServerIsANetworkFailureAtTheTimeLimit) {
  peertest::SilentListener hung;
  eng::HttpLimits limits;
  // Short enough to keep the test quick, yet far above the 100 ms at which the request must still
  // be open.
  limits.totalTimeoutMs = 600;
  eng::CurlHttp http(limits);
  const auto start = std::chrono::steady_clock::now();
  auto p = http.Get(hung.base() + "GetLeaderboard.php");
  // Not answered long before the limit...
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  http.Poll();
  EXPECT_FALSE(p.ready());
  // ...and answered as a network failure soon after it.
  const HttpResult r = Wait(http, p, 3);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.kind, Kind::NetworkError);
  // The clock started just before Get, so about 600 ms must have passed. The 0.59 leaves 10 ms for
  // timer rounding, and the 2.0 below leaves room for a slow machine.
  EXPECT_GE(took, 0.59);
  EXPECT_LT(took, 2.0);
}

TEST(CurlHttp, AClosedPortAndAddressesThatAreNotWebAddressesFailAtTheNetworkLevel) {
  eng::CurlHttp http;
  EXPECT_EQ(Wait(http, http.Get(peertest::ClosedPortBase() + "x.php")).kind, Kind::NetworkError);
  // An empty address, one without a scheme, and schemes other than HTTP. Each must be ready
  // without a single Poll, and the ASSERT guards the value() reads that follow.
  for (const char* url : {"", "GetLeaderboard.php", "file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x"}) {
    auto p = http.Get(url);
    ASSERT_TRUE(p.ready()) << url;  // refused at once, nothing sent
    EXPECT_EQ(p.value().kind, Kind::NetworkError) << url;
    EXPECT_FALSE(p.value().error.empty());
  }
}

TEST(CurlHttp, FormFieldsArriveInOrderWithUtf8AndSeparatorsIntact) {
  peertest::PeerServer peer;
  peer.SetText("SetScore.php", "");
  eng::CurlHttp http;
  // Sent unescaped, the "&" would end the field early and leave " Žmogus=1" as a field of its own.
  // The peer must decode the whole name back, two-byte letters included.
  const std::string name = "Jūratė & Žmogus=1";
  const HttpResult r = Wait(http, http.PostForm(peer.base() + "SetScore.php",
                                                {{"n", name}, {"s", "1201"}, {"scr", "vaylo-local-dev-value"}}));
  EXPECT_EQ(r.kind, Kind::Body);
  const auto subs = peer.submissions();
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].n, name);
  EXPECT_EQ(subs[0].s, "1201");
  EXPECT_EQ(subs[0].scr, "vaylo-local-dev-value");
  // The decoded fields can't show their order, so the raw body is searched: "n=" at position 0,
  // then "&s=" ahead of "&scr=".
  EXPECT_EQ(subs[0].rawBody.find("n="), 0u);
  EXPECT_LT(subs[0].rawBody.find("&s="), subs[0].rawBody.find("&scr="));
}

// The form encoding is ours (the main thread never touches libcurl, which the worker
// loads): it must give what curl_easy_escape gives, for every byte.
TEST(CurlHttp, FormEncodingMatchesCurlsOwnForEveryByte) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  std::string error;
  const eng::CurlApi* api = eng::LoadCurl(&error);
  ASSERT_NE(api, nullptr) << error;
  using Escape = char* (*)(CURL*, const char*, int);
  using Free = void (*)(void*);
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto escape = reinterpret_cast<Escape>(dlsym(lib, "curl_easy_escape"));
  auto release = reinterpret_cast<Free>(dlsym(lib, "curl_free"));
  ASSERT_TRUE(escape && release);
  for (const std::string& value : {every, std::string("Ona Žalė"), std::string("a=b&c d+e%")}) {
    char* e = escape(nullptr, value.data(), static_cast<int>(value.size()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(eng::CurlHttp::EncodeForm({{"k", value}}), "k=" + std::string(e));
    release(e);
  }
  dlclose(lib);
}

TEST(CurlHttp, RequestsRunSideBySide) {
  // A hung request does not hold back one made after it.
  peertest::SilentListener hung;
  peertest::PeerServer peer;
  peer.SetText("GetLowScore.php", "5");
  eng::HttpLimits limits;
  limits.totalTimeoutMs = 3000;
  eng::CurlHttp http(limits);
  auto stuck = http.Get(hung.base() + "GetLeaderboard.php");
  // The wait of 1.5 s is half the 3 s limit, so the second answer can't have come merely because
  // the hung request timed out first.
  const HttpResult r = Wait(http, http.Get(peer.base() + "GetLowScore.php"), 1.5);
  EXPECT_EQ(r.body, "5");
  EXPECT_FALSE(stuck.ready());
}

TEST(CurlHttp, GoingAwayWithARequestPendingReturnsAtOnce) {
  peertest::SilentListener hung;
  const auto start = std::chrono::steady_clock::now();
  {
    // The inner scope destroys the client while its request is still open. The listener and the
    // start time sit outside it, so the time measured covers the destructor, which must not sit
    // out the limit.
    eng::CurlHttp http;  // 10 s limit
    auto p = http.Get(hung.base() + "GetLeaderboard.php");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

}  // namespace

namespace {

// A game that never goes online pays nothing for libcurl: the client loads it with its
// first request, and a non-web address is refused before that.
TEST(CurlHttp, LoadsLibcurlOnlyWithItsFirstRequest) {
  if (dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD)) GTEST_SKIP() << "libcurl was loaded before this test";
  peertest::PeerServer peer;
  peer.Set("x.php", {Answer::How::Text, 200, "ok"});
  eng::CurlHttp http;
  EXPECT_EQ(Wait(http, http.Get("file:///etc/passwd")).kind, Kind::NetworkError);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time enough for a worker to load it
  EXPECT_EQ(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(Wait(http, http.Get(peer.base() + "x.php")).body, "ok");
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(lib, nullptr);
  if (lib) dlclose(lib);  // NOLOAD still counts a reference
}

}  // namespace
