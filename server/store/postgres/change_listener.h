// Tells the store when another server process changed a board: a thread holding its own
// connection that LISTENs on the boards' channel. Each store signs its notifications
// with a token of its own, so a process is not told about its own writes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server/store/store.h"

namespace vs::pg {

// The channel every store notifies on after a write that changed a board; the payload
// is "<board>:<token of the writing store>".
inline constexpr const char* kChangeChannel = "vaylo_board_changed";

class ChangeListener {
 public:
  // Starts listening at once. While it cannot listen (the database is down, the
  // connection broke) it reports every board as changed every `retryInterval`, and once
  // more when it listens again, since notifications sent meanwhile are lost: a cache that
  // relies on it is never older than about `retryInterval` beyond a lost notification.
  ChangeListener(std::string url, std::string selfToken, std::function<void(Board)> onChange,
                 std::chrono::milliseconds retryInterval);
  ~ChangeListener();
  ChangeListener(const ChangeListener&) = delete;
  ChangeListener& operator=(const ChangeListener&) = delete;
  // Waits up to `limit` for the first LISTEN to be in place (and its report of every
  // board sent); true when it is. A server that says it is ready after this serves no
  // view it cached before the listener's first report.
  bool WaitListening(std::chrono::milliseconds limit);

 private:
  void Run();
  void AllChanged();
  // Sleeps up to `d` or until the listener is stopped; returns false when stopped.
  bool Pause(std::chrono::milliseconds d);

  std::string url_;
  std::string selfToken_;
  std::function<void(Board)> onChange_;
  std::chrono::milliseconds retryInterval_;
  int wakeFd_ = -1;  // an eventfd that ends the wait when the listener stops
  std::atomic<bool> stop_{false};
  std::mutex listeningMutex_;
  std::condition_variable listeningChanged_;
  bool listening_ = false;
  std::thread thread_;
};

}  // namespace vs::pg
