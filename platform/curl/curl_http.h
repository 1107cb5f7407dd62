// The HTTP client on libcurl: one worker thread drives every transfer through curl's
// multi interface, so requests run side by side and never block a frame; finished
// results wait in a queue until the main thread's Poll hands them to their routines.
// The worker starts with the first request and loads libcurl itself, off the frame's
// path; that request waits for it, and without libcurl every request fails as a network
// failure that names the reason.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace eng {

class CurlHttp : public Http {
 public:
  explicit CurlHttp(HttpLimits limits = {});
  // Stops the worker; transfers still running are abandoned and their routines never
  // resume.
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  Pending<HttpResult> Get(const std::string& url) override;
  Pending<HttpResult> PostForm(const std::string& url, std::vector<FormField> fields) override;
  Pending<HttpResult> Send(HttpRequest request) override;
  void Poll() override;
  // Requests made and not yet handed back by Poll (main thread).
  size_t pendingCount() const { return waiting_.size(); }

  // "n=a%20b&s=1": the fields URL-encoded in their order.
  static std::string EncodeForm(const std::vector<FormField>& fields);

 private:
  struct Job {
    std::uint64_t id;
    bool post;
    std::string url;
    std::string form;
    // Send: the method, headers and body (form holds the body then).
    std::string method;
    std::vector<FormField> headers;
  };
  struct Done {
    std::uint64_t id;
    HttpResult result;
  };
  struct Transfer;

  Pending<HttpResult> Start(Job job);
  void Worker();
  void WorkWithout(const std::string& why);
  void Begin(Transfer& t);
  HttpResult Finish(Transfer& t, int code);
  void Wake();

  const HttpLimits limits_;
  const struct CurlApi* api_ = nullptr;  // the worker's, once loaded
  std::atomic<void*> multi_{nullptr};    // CURLM*, kept out of the header so game code needs no curl
  std::condition_variable wake_;         // the worker's wait while it has no curl
  std::mutex mutex_;                     // guards jobs_, done_, stop_
  std::vector<Job> jobs_;
  std::vector<Done> done_;
  bool stop_ = false;
  std::thread worker_;  // started by the first request (main thread)
  // Main thread only.
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Pending<HttpResult>> waiting_;
};

}  // namespace eng
