#include "tests/support/unanswered_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vexa::testing_support {

UnansweredPort::UnansweredPort()
    : listener_(socket(AF_INET, SOCK_STREAM, 0)), filler_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A backlog of 0 holds one connection, which the filler takes.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 0) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::abort();
  }
  port_ = ntohs(address.sin_port);
}

UnansweredPort::~UnansweredPort() {
  close(filler_);
  close(listener_);
}

bool ConnectingTo(int port) {
  constexpr const char* kSynSent = "02";
  char remote[16];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, peer, state;
    fields >> slot >> local >> peer >> state;
    if (peer == remote && state == kSynSent) {
      return true;
    }
  }
  return false;
}

}  // namespace vexa::testing_support
