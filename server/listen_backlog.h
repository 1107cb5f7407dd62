// The queue of connections waiting to be accepted: httplib listens with room for five,
// so a burst of new connections (more than five at once) had its surplus dropped and
// retried by the clients a second later.
#pragma once

namespace vs {

// Gives every listening TCP socket of this process on `port` room for `backlog` waiting
// connections (the kernel caps it at net.core.somaxconn). Returns how many it changed.
int RaiseListenBacklog(int port, int backlog);

}  // namespace vs
