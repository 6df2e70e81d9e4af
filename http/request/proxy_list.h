// Choosing a proxy from a proxy list as the system's HTTP service takes it.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vexa {

// The proxy for a request of `scheme` ("http" or "https"), in the form
// libcurl takes it; empty means a direct connection. The list holds entries
// separated by blanks or semicolons: "scheme=server" serves that scheme only,
// a plain "server" every scheme, and "socks=server" names a SOCKS proxy for
// every scheme, which the system's service speaks version 4 of and which
// comes out as "socks4://server". A scheme's own entry wins over a plain
// one, and a plain one over a SOCKS one. A scheme's entry whose server is
// itself "socks=server" (what putting "http=" in front of a SOCKS entry
// makes) names that SOCKS proxy.
Text ProxyForScheme(std::string_view proxyList, std::string_view scheme);

// Whether a proxy in ProxyForScheme's form is an HTTP proxy, which takes the
// target of a plain-http request in absolute form; a SOCKS proxy only
// relays the connection.
bool IsHttpProxy(std::string_view proxy);

}  // namespace vexa
