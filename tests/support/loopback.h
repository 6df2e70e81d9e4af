// Listening on 127.0.0.1, and sending, for the test servers.
#pragma once

#include <netinet/in.h>

#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace vexa::testing_support {

// The IPv4 loopback address with `port` (0 lets bind choose a free one).
sockaddr_in LoopbackAddress(int port);

struct Listener {
  int socket = -1;
  int port = 0;
};

// A socket listening on a free loopback port with room for `backlog`
// connections waiting to be accepted; the test program aborts when there is
// none, since no test could run without it.
Listener ListenOnLoopback(int backlog);

// Sends every byte; false when the connection broke.
bool SendAll(int socket, std::string_view bytes);

// Ends a server of threads: its acceptor, once `listener` is shut, and each
// connection's thread, once the connection's socket in `sockets` (kept under
// `mutex`) is shut. The server's stopping flag must be set before.
void StopServing(int listener, std::thread& acceptor, std::mutex& mutex,
                 const std::set<int>& sockets, std::vector<std::thread>& connections);

}  // namespace vexa::testing_support
