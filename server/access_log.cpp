// A daily file sink behind a lock of our own, so that it can be replaced by a fresh one
// (the file opened again) while requests are being logged.
#include "server/access_log.h"

#include <cstdio>

#include <spdlog/async.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <stdexcept>

namespace vs {

namespace {

// Every access to inner_ runs under the base class's mutex_: base_sink takes it before it calls
// the protected overrides, and Reopen takes it itself. That is why the inner daily sink can be the
// unlocked _st kind.
class ReopenableDailySink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  ReopenableDailySink(std::string path, std::uint16_t days) : path_(std::move(path)), days_(days) { Open(); }

  void Reopen() {
    std::lock_guard lock(mutex_);
    inner_.reset();  // closes the old file first
    try {
      // When Open throws, inner_ is still null from the reset above, so later lines are dropped by
      // the checks in sink_it_ and flush_ until another Reopen succeeds.
      Open();
    } catch (const std::exception& e) {
      // Keep logging nowhere rather than stop serving; the error log says why.
      spdlog::error("cannot reopen the access log {}: {}", path_, e.what());
    }
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (inner_) inner_->log(msg);
  }
  void flush_() override {
    if (inner_) inner_->flush();
  }
  void set_pattern_(const std::string& pattern) override {
    base_sink::set_pattern_(pattern);
    if (inner_) inner_->set_formatter(formatter_->clone());
  }
  void set_formatter_(std::unique_ptr<spdlog::formatter> f) override {
    base_sink::set_formatter_(std::move(f));
    if (inner_) inner_->set_formatter(formatter_->clone());
  }

 private:
  void Open() {
    // Hour 0 and minute 0 start a new file at midnight; false means no truncation, so reopening a
    // file that still exists appends to it.
    inner_ = std::make_unique<spdlog::sinks::daily_file_sink_st>(path_, 0, 0, false, days_);
    // A new inner sink starts with spdlog's default format, so without this copy each Reopen would
    // lose the pattern set on the logger.
    inner_->set_formatter(formatter_->clone());
  }

  std::string path_;
  std::uint16_t days_;
  std::unique_ptr<spdlog::sinks::daily_file_sink_st> inner_;
};

}  // namespace

AccessLog MakeAccessLog(const ServerOptions& o) {
  // With a single worker thread, lines reach the sink in the order in which they were queued.
  spdlog::init_thread_pool(8192, 1);
  AccessLog result;
  spdlog::sink_ptr sink;
  if (o.accessLog.empty()) {
    sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    result.reopen = [] {};
  } else {
    std::shared_ptr<ReopenableDailySink> file;
    try {
      file = std::make_shared<ReopenableDailySink>(o.accessLog, static_cast<std::uint16_t>(o.accessLogDays));
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot write the access log " + o.accessLog + ": " + e.what());
    }
    sink = file;
    result.reopen = [file] { file->Reopen(); };
  }
  // With block, a request that finds the queue of 8192 full waits for room instead of losing its
  // line.
  auto log = std::make_shared<spdlog::async_logger>("access", sink, spdlog::thread_pool(),
                                                    spdlog::async_overflow_policy::block);
  log->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %v", spdlog::pattern_time_type::utc);
  log->set_level(spdlog::level::from_str(o.logLevel));
  log->flush_on(spdlog::level::info);
  result.logger = log;
  return result;
}

std::string LogSafe(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 120)) {
    auto u = static_cast<unsigned char>(c);
    // Space is escaped too, so a value stays one field of a space-separated line: "a b" becomes
    // "a\x20b". Escaping the backslash keeps a typed "\x20" distinct, as "\x5Cx20".
    if (u < 0x21 || u > 0x7E || c == '\\') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  if (s.size() > 120) out += "...";
  return out;
}

}  // namespace vs
