// The listening socket's queue: a burst of connections larger than httplib's own queue
// is taken at once, none left to the clients' retry a second later.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "server/listen_backlog.h"

namespace vs {
namespace {

// A socket listening on 127.0.0.1 with a queue of one, never accepting; its port.
int ListenWithQueueOfOne(int& port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(s, 1), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

// Opens `n` connections at once; returns how many are established within 300 ms.
int ConnectedAtOnce(int port, int n) {
  std::vector<pollfd> fds;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  for (int i = 0; i < n; ++i) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back({c, POLLOUT, 0});
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int connected = 0;
  std::vector<bool> done(fds.size(), false);
  while (connected < n && std::chrono::steady_clock::now() < end) {
    poll(fds.data(), fds.size(), 20);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (done[i] || !(fds[i].revents & POLLOUT)) continue;
      int err = -1;
      socklen_t len = sizeof err;
      getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &err, &len);
      done[i] = true;
      fds[i].events = 0;
      if (err == 0) ++connected;
    }
  }
  for (auto& f : fds) close(f.fd);
  return connected;
}

TEST(ListenBacklog, ABurstOfConnectionsIsQueuedOnceTheQueueIsRaised) {
  int port = 0;
  int s = ListenWithQueueOfOne(port);
  EXPECT_LT(ConnectedAtOnce(port, 20), 20) << "a queue of one drops part of a burst";
  close(s);

  s = ListenWithQueueOfOne(port);
  EXPECT_EQ(RaiseListenBacklog(port, 128), 1);
  EXPECT_EQ(ConnectedAtOnce(port, 20), 20);
  close(s);
}

TEST(ListenBacklog, LeavesOtherPortsAlone) {
  int port = 0;
  int s = ListenWithQueueOfOne(port);
  EXPECT_EQ(RaiseListenBacklog(port == 65535 ? 1 : port + 1, 128), 0);
  close(s);
}

}  // namespace
}  // namespace vs
