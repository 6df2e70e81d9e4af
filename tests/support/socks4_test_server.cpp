/*
 * Runs a SOCKS4 proxy on loopback. An acceptor thread starts one thread per client; that thread
 * reads a CONNECT request, records its destination, connects there and relays bytes both ways
 * until either side ends. Every open socket sits in sockets_ under mutex_, so StopServing can shut
 * each one and join the threads.
 */
#include "tests/support/socks4_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "tests/support/loopback.h"

namespace vexa::testing_support {
namespace {

constexpr unsigned char kVersion = 4;
constexpr unsigned char kConnect = 1;
constexpr unsigned char kGranted = 0x5A;
constexpr unsigned char kRejected = 0x5B;

// Reads exactly `length` bytes; false when the connection ends first.
bool ReadExactly(int socket, unsigned char* into, std::size_t length) {
  while (length > 0) {
    const ssize_t got = recv(socket, into, length, 0);
    if (got <= 0) {
      return false;
    }
    into += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// The destination of a version 4 CONNECT request (version, command, port,
// IPv4 address, then a user name ending in NUL); nothing for anything else.
std::optional<sockaddr_in> ReadConnectRequest(int client) {
  unsigned char request[8];
  if (!ReadExactly(client, request, sizeof request)) {
    return std::nullopt;
  }
  // Starts at 1 only to enter the loop, which reads and discards the user name up to its NUL.
  for (unsigned char byte = 1; byte != 0;) {
    if (!ReadExactly(client, &byte, 1)) {
      return std::nullopt;
    }
  }
  if (request[0] != kVersion || request[1] != kConnect) {
    return std::nullopt;
  }
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  std::memcpy(&destination.sin_port, request + 2, 2);
  std::memcpy(&destination.sin_addr, request + 4, 4);
  return destination;
}

// "address:port".
std::string Named(const sockaddr_in& destination) {
  char address[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &destination.sin_addr, address, sizeof address);
  return std::string(address) + ":" + std::to_string(ntohs(destination.sin_port));
}

// The reply to a CONNECT request: granted or rejected, with its destination.
bool Answer(int client, bool granted, const sockaddr_in& destination) {
  unsigned char reply[8] = {0, granted ? kGranted : kRejected};
  std::memcpy(reply + 2, &destination.sin_port, 2);
  std::memcpy(reply + 4, &destination.sin_addr, 4);
  return SendAll(client, std::string_view(reinterpret_cast<const char*>(reply), sizeof reply));
}

}  // namespace

Socks4TestServer::Socks4TestServer() {
  const Listener listener = ListenOnLoopback(16);
  listener_ = listener.socket;
  port_ = listener.port;
  acceptor_ = std::thread(&Socks4TestServer::AcceptLoop, this);
}

Socks4TestServer::~Socks4TestServer() {
  // Set before the sockets are shut, so the loops that wake up see it and end.
  stopping_ = true;
  StopServing(listener_, acceptor_, mutex_, sockets_, connections_);
}

std::string Socks4TestServer::Origin() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> Socks4TestServer::Destinations() const {
  const std::lock_guard lock(mutex_);
  return destinations_;
}

void Socks4TestServer::AcceptLoop() {
  while (!stopping_) {
    const int client = accept(listener_, nullptr, nullptr);
    // Once the listener is shut, accept fails here and the loop checks stopping_ again.
    if (client < 0) {
      continue;
    }
    // sockets_ and connections_ change only under the lock, because connection threads erase from
    // sockets_ at the same time.
    const std::lock_guard lock(mutex_);
    sockets_.insert(client);
    connections_.emplace_back(&Socks4TestServer::Serve, this, client);
  }
}

void Socks4TestServer::Serve(int client) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  {
    const std::lock_guard lock(mutex_);
    // The outbound socket is registered as well, so a shutdown at stop can end a blocked connect
    // or relay.
    sockets_.insert(server);
  }
  if (const std::optional<sockaddr_in> destination = ReadConnectRequest(client)) {
    {
      const std::lock_guard lock(mutex_);
      // Recorded before connecting, so refused destinations are listed too.
      destinations_.push_back(Named(*destination));
    }
    const bool granted =
        connect(server, reinterpret_cast<const sockaddr*>(&*destination), sizeof *destination) == 0;
    // Relays only when the connect succeeded and the whole reply went out.
    if (Answer(client, granted, *destination) && granted) {
      Relay(client, server);
    }
  }
  // Erased and closed under one lock, so StopServing never shuts a descriptor number that was
  // already closed and may be reused.
  const std::lock_guard lock(mutex_);
  sockets_.erase(server);
  sockets_.erase(client);
  close(server);
  close(client);
}

void Socks4TestServer::Relay(int client, int server) {
  pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[16384];
  // poll waits without limit. A shutdown of either socket wakes it, and the next recv then returns
  // 0 or fails.
  while (!stopping_ && poll(ends, 2, -1) > 0) {
    for (int from = 0; from < 2; ++from) {
      if (ends[from].revents == 0) {
        continue;
      }
      const ssize_t got = recv(ends[from].fd, buffer, sizeof buffer, 0);
      // Each ready end gives at most 16384 bytes per turn, and all of them are sent to the other
      // end before polling again.
      if (got <= 0 || !SendAll(ends[1 - from].fd, std::string_view(buffer, static_cast<std::size_t>(got)))) {
        return;
      }
    }
  }
}

}  // namespace vexa::testing_support
