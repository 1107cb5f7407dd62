// The LISTEN thread of the PostgreSQL engine.
#include "server/store/postgres/change_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "server/store/postgres/connection_pool.h"

namespace vs::pg {

// Runs one thread that turns database notifications into onChange_ calls, all made on that thread.
// Run connects, issues LISTEN, reports every board, then waits on the socket and the eventfd
// together; a broken connection leads back to the start after a pause. The destructor sets stop_
// and writes to the eventfd, which ends either wait, then joins the thread.
ChangeListener::ChangeListener(std::string url, std::string selfToken,
                               std::function<void(Board)> onChange,
                               std::chrono::milliseconds retryInterval)
    : url_(std::move(url)),
      selfToken_(std::move(selfToken)),
      onChange_(std::move(onChange)),
      retryInterval_(retryInterval) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error("cannot create the change listener's eventfd");
  thread_ = std::thread([this] { Run(); });
}

ChangeListener::~ChangeListener() {
  stop_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  // The join comes before the close because the thread may still be polling wakeFd_.
  thread_.join();
  close(wakeFd_);
}

void ChangeListener::AllChanged() {
  for (Board b : kBoards) onChange_(b);
}

bool ChangeListener::WaitListening(std::chrono::milliseconds limit) {
  std::unique_lock lock(listeningMutex_);
  return listeningChanged_.wait_for(lock, limit, [this] { return listening_; });
}

bool ChangeListener::Pause(std::chrono::milliseconds d) {
  pollfd pfd{wakeFd_, POLLIN, 0};
  poll(&pfd, 1, static_cast<int>(d.count()));
  return !stop_;
}

void ChangeListener::Run() {
  const std::string listen = std::string("LISTEN ") + kChangeChannel;
  while (!stop_) {
    ConnPtr conn;
    try {
      conn = Connect(url_);
      Result r(PQexec(conn.get(), listen.c_str()));
      if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) conn.reset();
    } catch (const StoreUnavailable&) {
      conn.reset();
    }
    // Whatever changed while nobody listened is unknown: every board may have.
    AllChanged();
    if (!conn) {
      if (!Pause(retryInterval_)) return;
      continue;
    }
    {
      std::lock_guard lock(listeningMutex_);
      // Set only after the boards were reported, as WaitListening promises, and not cleared when
      // the connection later breaks.
      listening_ = true;
    }
    listeningChanged_.notify_all();
    pollfd fds[2] = {{PQsocket(conn.get()), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stop_) {
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (PQconsumeInput(conn.get()) == 0 || PQstatus(conn.get()) != CONNECTION_OK) break;
      while (PGnotify* n = PQnotifies(conn.get())) {
        const std::string payload = n->extra ? n->extra : "";
        PQfreemem(n);
        const auto colon = payload.find(':');
        // With "rain:abc" the token is "abc" and the board "rain". Without a colon the token is
        // empty and the whole payload is taken as the board name; a name BoardFromName does not
        // know reports every board.
        const std::string token = colon == std::string::npos ? "" : payload.substr(colon + 1);
        if (token == selfToken_) continue;
        if (auto board = BoardFromName(payload.substr(0, colon))) onChange_(*board);
        else AllChanged();
      }
    }
    // Reached when the connection broke; the pause keeps a failing server from being retried in a
    // tight loop.
    if (!Pause(retryInterval_)) return;
  }
}

}  // namespace vs::pg
