/*
 * Keeps a loopback port where new connections stall mid-handshake. It does this by filling the
 * listener's waiting queue with one connection of its own that is never accepted. Whether such a
 * stalled connection exists is read from the kernel's TCP table.
 */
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

#include "tests/support/loopback.h"

namespace vexa::testing_support {

UnansweredPort::UnansweredPort() {
  // A backlog of 0 holds one connection, which the filler takes.
  const Listener listener = ListenOnLoopback(0);
  listener_ = listener.socket;
  port_ = listener.port;
  filler_ = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = LoopbackAddress(port_);
  // This connection must succeed before any test connects; otherwise the queue would still have
  // room and the test's connection would complete.
  if (connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::abort();
  }
}

UnansweredPort::~UnansweredPort() {
  close(filler_);
  close(listener_);
}

bool ConnectingTo(int port) {
  constexpr const char* kSynSent = "02";
  char remote[16];
  // The peer column as the table writes it, with the port as four uppercase hex digits, so port
  // 8080 ends in ":1F90".
  std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // column titles
  // An unopened table fails the first read, so nothing matches and the result is false.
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
