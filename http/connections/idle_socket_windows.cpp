#include <winsock2.h>

#include "http/connections/idle_socket.h"

namespace vexa {

bool InputWaitsOn(curl_socket_t socket) {
  WSAPOLLFD watched{.fd = socket, .events = POLLRDNORM, .revents = 0};
  // Without waiting: a readable, closed or failed socket reports at once.
  return ::WSAPoll(&watched, 1, 0) != 0;
}

}  // namespace vexa
