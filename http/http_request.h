// One complete HTTP exchange: compose the request, send it, read the whole
// response and return its body.
#pragma once

#include <string_view>

#include "http/request/request_options.h"
#include "text/text.h"

namespace vexa {

// The response body, owned by the caller; empty when the request could not be
// set up, nothing arrived, or the body did not fit (its limit, or the memory
// left). An address holding a control byte (CR, LF, NUL, ...) cannot be
// used: nothing is sent, as when the connection fails. Blocks until the
// transfer ends (a stalled server ends it after the stall time-out). Safe to
// call from many threads at once; at most two calls per host and port run at
// a time, the others wait.
ByteBuffer HttpRequest(std::string_view url, const HttpRequestOptions& options = {});

}  // namespace vexa
