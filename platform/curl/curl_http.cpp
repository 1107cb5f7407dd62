// CurlHttp: the worker's transfer loop, the limits every transfer gets, and how an
// outcome is sorted into a network failure, an HTTP error or a body.
#include "platform/curl/curl_http.h"

#include <curl/curl.h>

#include <memory>

#include "common/percent_encode.h"
#include "platform/curl/curl_library.h"

namespace eng {

namespace {

bool IsHttpUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

struct CurlHttp::Transfer {
  Job job;
  CURL* easy = nullptr;
  std::string body;
  bool tooLarge = false;
  long maxBody = 0;
  char error[CURL_ERROR_SIZE] = {};
  curl_slist* headerList = nullptr;
  const CurlApi* api = nullptr;  // frees the header list
  std::map<std::string, std::string> received;  // response headers, lower-case names

  ~Transfer() {
    if (headerList) api->slist_free_all(headerList);
  }

  static size_t Header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) t->received.clear();  // a new response (after 100 Continue)
    const size_t colon = line.find(':');
    if (colon != std::string::npos && t->received.size() < 64) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.pop_back();
      t->received[name] = value.substr(0, 4096);
    }
    return n;
  }

  // Keeps the body up to the limit; past it, refuses the rest (the transfer ends).
  static size_t Write(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    // With a limit of 100 and 90 bytes held, 10 more are kept but 20 are refused whole. Returning
    // less than n makes curl end the transfer with CURLE_WRITE_ERROR.
    if (t->body.size() + n > static_cast<size_t>(t->maxBody)) {
      t->tooLarge = true;
      return 0;
    }
    t->body.append(data, n);
    return n;
  }
};

CurlHttp::CurlHttp(HttpLimits limits) : limits_(std::move(limits)) {}

CurlHttp::~CurlHttp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  Wake();
  if (worker_.joinable()) worker_.join();
}

// The worker's multi handle, once it exists, is woken from any thread; before that the
// worker has not looked at the queue yet, or waits on the condition without curl.
void CurlHttp::Wake() {
  {
    // Under the lock: the worker frees the handle under it too, when it stops.
    std::lock_guard<std::mutex> lock(mutex_);
    if (void* multi = multi_.load()) api_->multi_wakeup(static_cast<CURLM*>(multi));
  }
  wake_.notify_all();
}

std::string CurlHttp::EncodeForm(const std::vector<FormField>& fields) {
  std::string out;
  for (const FormField& f : fields) {
    if (!out.empty()) out += '&';
    out += common::PercentEncode(f.name) + "=" + common::PercentEncode(f.value);
  }
  return out;
}

Pending<HttpResult> CurlHttp::Get(const std::string& url) { return Start({0, false, url, "", "", {}}); }

Pending<HttpResult> CurlHttp::PostForm(const std::string& url, std::vector<FormField> fields) {
  return Start({0, true, url, EncodeForm(fields), "", {}});
}

Pending<HttpResult> CurlHttp::Send(HttpRequest request) {
  const bool withBody = !request.body.empty() || request.method == "POST" || request.method == "PUT";
  Job job{0, withBody, std::move(request.url), std::move(request.body), std::move(request.method),
          std::move(request.headers)};
  return Start(std::move(job));
}

Pending<HttpResult> CurlHttp::Start(Job job) {
  Pending<HttpResult> pending;
  // Only web addresses are fetched: a file:// or empty address never reaches curl.
  if (!IsHttpUrl(job.url)) {
    pending.resolve(HttpResult::Network("not an http(s) URL: \"" + job.url + "\""));
    return pending;
  }
  job.id = nextId_++;
  waiting_.emplace(job.id, pending);
  // The worker, and libcurl with its two dozen libraries, start with the first request:
  // a game that never goes online never loads them.
  if (!worker_.joinable()) worker_ = std::thread([this] { Worker(); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  Wake();
  return pending;
}

void CurlHttp::Poll() {
  std::vector<Done> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping keeps the lock short and lets results be resolved outside it; a Start set off by
    // one would otherwise block on the same mutex.
    done.swap(done_);
  }
  for (Done& d : done) {
    auto it = waiting_.find(d.id);
    if (it == waiting_.end()) continue;
    Pending<HttpResult> p = it->second;
    // Removed before resolving, so that a new request made in response finds waiting_ in a settled
    // state.
    waiting_.erase(it);
    p.resolve(std::move(d.result));
  }
}

void CurlHttp::Begin(Transfer& t) {
  CURL* e = t.easy;
  api_->easy_setopt(e, CURLOPT_URL, t.job.url.c_str());
  api_->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  api_->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
  api_->easy_setopt(e, CURLOPT_TIMEOUT_MS, limits_.totalTimeoutMs);
  api_->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  api_->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  api_->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  api_->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits_.extraCaFile.empty()) {
    // The extra file as well as the system's certificates (the directory keeps them).
    api_->easy_setopt(e, CURLOPT_CAINFO, limits_.extraCaFile.c_str());
    api_->easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  api_->easy_setopt(e, CURLOPT_USERAGENT, "vaylo");
  api_->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes));
  api_->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  api_->easy_setopt(e, CURLOPT_WRITEDATA, &t);
  api_->easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
  api_->easy_setopt(e, CURLOPT_PRIVATE, &t);
  if (!t.job.method.empty()) {
    if (t.job.method != "GET") api_->easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.job.method.c_str());
    // No "Expect: 100-continue" wait before a body; the content type is ours to give.
    t.headerList = api_->slist_append(t.headerList, "Expect:");
    t.headerList = api_->slist_append(t.headerList, "Content-Type: application/octet-stream");
    for (const FormField& h : t.job.headers)
      t.headerList = api_->slist_append(t.headerList, (h.name + ": " + h.value).c_str());
    api_->easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    api_->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::Header);
    api_->easy_setopt(e, CURLOPT_HEADERDATA, &t);
  }
  if (t.job.post) {
    // Not copied by curl: the job's string lives as long as the transfer.
    api_->easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t.job.form.size()));
    api_->easy_setopt(e, CURLOPT_POSTFIELDS, t.job.form.c_str());
  }
}

HttpResult CurlHttp::Finish(Transfer& t, int code) {
  const auto c = static_cast<CURLcode>(code);
  const bool refusedBody = c == CURLE_FILESIZE_EXCEEDED || (c == CURLE_WRITE_ERROR && t.tooLarge);
  if (c != CURLE_OK && !refusedBody) {
    std::string why = api_->easy_strerror(c);
    if (t.error[0]) why += std::string(": ") + t.error;
    HttpResult r = HttpResult::Network(why);
    r.timedOut = c == CURLE_OPERATION_TIMEDOUT;
    return r;
  }
  HttpResult r;
  api_->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
  r.headers = std::move(t.received);
  // Redirects are not followed, so their answer is no body of ours.
  if (r.status >= 300) {
    r.kind = HttpResult::Kind::HttpError;
    // An error's text says why (the server's refusal of a nickname); a redirect's is not ours.
    if (r.status >= 400 && !refusedBody) r.body = std::move(t.body);
    return r;
  }
  r.kind = HttpResult::Kind::Body;
  if (refusedBody) r.tooLarge = true;
  else r.body = std::move(t.body);
  return r;
}

// Without libcurl every request fails at once with the reason, until the client stops.
void CurlHttp::WorkWithout(const std::string& why) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    for (Job& j : jobs_) done_.push_back({j.id, HttpResult::Network(why)});
    jobs_.clear();
    if (stop_) return;
    wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
  }
}

void CurlHttp::Worker() {
  std::string why;
  api_ = LoadCurl(&why);
  CURLM* multi = api_ ? api_->multi_init() : nullptr;
  if (!multi) return WorkWithout(why.empty() ? "cannot start libcurl" : why);
  multi_.store(multi);
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  for (;;) {
    std::vector<Job> jobs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) break;
      jobs.swap(jobs_);
    }
    for (Job& j : jobs) {
      auto t = std::make_unique<Transfer>();
      t->api = api_;
      t->job = std::move(j);
      t->maxBody = limits_.maxBodyBytes;
      t->easy = api_->easy_init();
      if (!t->easy) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.push_back({t->job.id, HttpResult::Network("cannot start a transfer")});
        continue;
      }
      Begin(*t);
      api_->multi_add_handle(multi, t->easy);
      running.emplace(t->easy, std::move(t));
    }
    int stillRunning = 0;
    api_->multi_perform(multi, &stillRunning);
    int left = 0;
    while (CURLMsg* m = api_->multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = running.find(m->easy_handle);
      if (it == running.end()) continue;
      Transfer& t = *it->second;
      HttpResult r = Finish(t, m->data.result);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.push_back({t.job.id, std::move(r)});
      }
      api_->multi_remove_handle(multi, t.easy);
      api_->easy_cleanup(t.easy);
      running.erase(it);
    }
    api_->multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& [easy, t] : running) {
    api_->multi_remove_handle(multi, easy);
    api_->easy_cleanup(easy);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  multi_.store(nullptr);
  api_->multi_cleanup(multi);
}

}  // namespace eng
