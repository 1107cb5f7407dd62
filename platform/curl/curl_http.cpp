// CurlHttp: the worker's transfer loop, the limits every transfer gets, and how an
// outcome is sorted into a network failure, an HTTP error or a body.
#include "platform/curl/curl_http.h"

#include <curl/curl.h>

#include <memory>

namespace eng {

namespace {

std::once_flag curlInit;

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
  std::map<std::string, std::string> received;  // response headers, lower-case names

  ~Transfer() { curl_slist_free_all(headerList); }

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
    if (t->body.size() + n > static_cast<size_t>(t->maxBody)) {
      t->tooLarge = true;
      return 0;
    }
    t->body.append(data, n);
    return n;
  }
};

CurlHttp::CurlHttp(HttpLimits limits) : limits_(std::move(limits)) {
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  worker_ = std::thread([this] { Worker(); });
}

CurlHttp::~CurlHttp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  worker_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::string CurlHttp::EncodeForm(const std::vector<FormField>& fields) {
  std::string out;
  auto escape = [](const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size()));
    std::string r = e ? e : "";
    curl_free(e);
    return r;
  };
  for (const FormField& f : fields) {
    if (!out.empty()) out += '&';
    out += escape(f.name) + "=" + escape(f.value);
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return pending;
}

void CurlHttp::Poll() {
  std::vector<Done> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done.swap(done_);
  }
  for (Done& d : done) {
    auto it = waiting_.find(d.id);
    if (it == waiting_.end()) continue;
    Pending<HttpResult> p = it->second;
    waiting_.erase(it);
    p.resolve(std::move(d.result));
  }
}

void CurlHttp::Begin(Transfer& t) {
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, t.job.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits_.totalTimeoutMs);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits_.extraCaFile.empty()) {
    // The extra file as well as the system's certificates (the directory keeps them).
    curl_easy_setopt(e, CURLOPT_CAINFO, limits_.extraCaFile.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  curl_easy_setopt(e, CURLOPT_USERAGENT, "vaylo");
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  if (!t.job.method.empty()) {
    if (t.job.method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.job.method.c_str());
    // No "Expect: 100-continue" wait before a body; the content type is ours to give.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    t.headerList = curl_slist_append(t.headerList, "Content-Type: application/octet-stream");
    for (const FormField& h : t.job.headers)
      t.headerList = curl_slist_append(t.headerList, (h.name + ": " + h.value).c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::Header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  }
  if (t.job.post) {
    // Not copied by curl: the job's string lives as long as the transfer.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t.job.form.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.job.form.c_str());
  }
}

HttpResult CurlHttp::Finish(Transfer& t, int code) {
  const auto c = static_cast<CURLcode>(code);
  const bool refusedBody = c == CURLE_FILESIZE_EXCEEDED || (c == CURLE_WRITE_ERROR && t.tooLarge);
  if (c != CURLE_OK && !refusedBody) {
    std::string why = curl_easy_strerror(c);
    if (t.error[0]) why += std::string(": ") + t.error;
    HttpResult r = HttpResult::Network(why);
    r.timedOut = c == CURLE_OPERATION_TIMEDOUT;
    return r;
  }
  HttpResult r;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
  r.headers = std::move(t.received);
  // Redirects are not followed, so their answer is no body of ours.
  if (r.status >= 300) {
    r.kind = HttpResult::Kind::HttpError;
    return r;
  }
  r.kind = HttpResult::Kind::Body;
  if (refusedBody) r.tooLarge = true;
  else r.body = std::move(t.body);
  return r;
}

void CurlHttp::Worker() {
  auto* multi = static_cast<CURLM*>(multi_);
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
      t->job = std::move(j);
      t->maxBody = limits_.maxBodyBytes;
      t->easy = curl_easy_init();
      if (!t->easy) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.push_back({t->job.id, HttpResult::Network("cannot start a transfer")});
        continue;
      }
      Begin(*t);
      curl_multi_add_handle(multi, t->easy);
      running.emplace(t->easy, std::move(t));
    }
    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = running.find(m->easy_handle);
      if (it == running.end()) continue;
      Transfer& t = *it->second;
      HttpResult r = Finish(t, m->data.result);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.push_back({t.job.id, std::move(r)});
      }
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      running.erase(it);
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& [easy, t] : running) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }
}

}  // namespace eng
