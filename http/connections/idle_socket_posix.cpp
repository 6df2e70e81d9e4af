#include "http/connections/idle_socket.h"

#include <poll.h>

namespace vexa {

bool InputWaitsOn(curl_socket_t socket) {
  pollfd watched{.fd = socket, .events = POLLIN, .revents = 0};
  // Without waiting: a readable, closed or failed socket reports at once.
  return poll(&watched, 1, 0) != 0;
}

}  // namespace vexa
