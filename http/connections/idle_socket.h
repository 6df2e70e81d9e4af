// What the operating system says about the socket of a kept connection.
// Internal to the HTTP client; the calls are the system's, so they live in
// a file of their own.
#pragma once

#include <curl/curl.h>

namespace vexa {

// Whether anything waits on the idle `socket`: bytes no answer covered, the
// peer's close, or an error. A socket that cannot be asked counts as one on
// which something waits.
bool InputWaitsOn(curl_socket_t socket);

}  // namespace vexa
