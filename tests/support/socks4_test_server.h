// A SOCKS version 4 proxy on 127.0.0.1 for the network tests: it records
// where each client asks to go and relays the connection there.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vexa::testing_support {

class Socks4TestServer {
 public:
  Socks4TestServer();  // listens on an ephemeral port
  ~Socks4TestServer();
  Socks4TestServer(const Socks4TestServer&) = delete;
  Socks4TestServer& operator=(const Socks4TestServer&) = delete;

  std::string Origin() const;  // "127.0.0.1:port"
  // "address:port" of every connection asked for in version 4, in order.
  std::vector<std::string> Destinations() const;

 private:
  void AcceptLoop();
  void Serve(int client);
  // Copies bytes both ways until either side ends.
  void Relay(int client, int server);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> destinations_;
  std::set<int> sockets_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace vexa::testing_support
