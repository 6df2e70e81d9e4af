#include "http/request/proxy_list.h"

#include <cstddef>

namespace vexa {
namespace {

constexpr std::string_view kSocksEntry = "socks=";
constexpr std::string_view kSocksScheme = "socks4://";

// The server of an entry for libcurl: a SOCKS server with the SOCKS scheme,
// any other as it is written.
Text ServerForCurl(std::string_view server) {
  if (AsciiLower(server.substr(0, kSocksEntry.size())) == kSocksEntry) {
    return Text(kSocksScheme) + Text(server.substr(kSocksEntry.size()));
  }
  return Text(server);
}

}  // namespace

Text ProxyForScheme(std::string_view proxyList, std::string_view scheme) {
  constexpr std::string_view separators = " ;";
  Text anyScheme;
  Text socks;
  std::size_t start = proxyList.find_first_not_of(separators);
  while (start != std::string_view::npos) {
    const std::size_t end = proxyList.find_first_of(separators, start);
    const std::string_view entry = proxyList.substr(start, end - start);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (anyScheme.empty()) {
        anyScheme = entry;
      }
    } else {
      const Text entryScheme = AsciiLower(entry.substr(0, equals));
      if (entryScheme == scheme) {
        return ServerForCurl(entry.substr(equals + 1));
      }
      if (entryScheme == "socks" && socks.empty()) {
        socks = ServerForCurl(entry);  // the entry itself reads as a SOCKS server
      }
    }
    start = proxyList.find_first_not_of(separators, end);
  }
  return anyScheme.empty() ? socks : anyScheme;
}

bool IsHttpProxy(std::string_view proxy) {
  // Only a SOCKS scheme makes a SOCKS proxy; a host may well be named
  // "socks-gw" and speak HTTP.
  const std::size_t schemeEnd = proxy.find("://");
  const bool socks = schemeEnd != std::string_view::npos &&
                     AsciiLower(proxy.substr(0, schemeEnd)).starts_with("socks");
  return !proxy.empty() && !socks;
}

}  // namespace vexa
