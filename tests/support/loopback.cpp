/*
 * Builds loopback addresses and listening sockets, sends whole buffers, and tears down a
 * thread-per-connection server in the order its threads need.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vexa::testing_support {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Sends every byte; false when the connection broke.
bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return, instead of a SIGPIPE that
    // would end the test program.
    const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

Listener ListenOnLoopback(int backlog) {
  Listener listener{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), 0};
  const int yes = 1;
  setsockopt(listener.socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Port 0 makes bind pick a free port, which getsockname then reads back.
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  if (bind(listener.socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.socket, backlog) != 0 ||
      getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  listener.port = ntohs(address.sin_port);
  return listener;
}

void StopServing(int listener, std::thread& acceptor, std::mutex& mutex,
                 const std::set<int>& sockets, std::vector<std::thread>& connections) {
  // Shutting the listener makes the acceptor's blocked accept fail, so the acceptor can see the
  // stopping flag and return.
  shutdown(listener, SHUT_RDWR);
  acceptor.join();
  // Closed only after the join, so the acceptor never calls accept on a freed descriptor, and no
  // connection thread is added after this point.
  close(listener);
  {
    const std::lock_guard lock(mutex);
    for (const int socket : sockets) {
      shutdown(socket, SHUT_RDWR);
    }
  }
  for (std::thread& connection : connections) {
    connection.join();
  }
}

}  // namespace vexa::testing_support
