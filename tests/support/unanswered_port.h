// A loopback port on which connections stay in their handshake, for tests of
// transfers that are still connecting.
#pragma once

namespace vexa::testing_support {

// Listens without ever accepting, with the queue of connections waiting to be
// accepted already full: a further connection sends its SYN and never hears
// back.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// Whether some IPv4 connection to the loopback `port` is still in its
// handshake, as the kernel's connection table says.
bool ConnectingTo(int port);

}  // namespace vexa::testing_support
