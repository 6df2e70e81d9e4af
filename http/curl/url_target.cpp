/*
 * Parses an address with libcurl's URL parser into scheme, host, port, host line and path,
 * refusing anything but an http or https address with a host, and any address holding a control
 * byte.
 */
#include "http/curl/url_target.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "http/curl/curl_handle.h"

namespace vexa {
namespace {

using CurlUrl = CurlOwned<CURLU, curl_url_cleanup>;
using CurlText = CurlOwned<char, curl_free>;

// One part of a parsed address; empty when libcurl has none for it.
Text UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) {
    return {};
  }
  const CurlText owned(raw);
  return owned.get();
}

}  // namespace

bool HoldsControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char byte) {
    return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F;
  });
}

std::optional<UrlTarget> ReadUrlTarget(std::string_view url) {
  const CurlUrl parsed(curl_url());
  // curl_url_set needs a terminated string, which a view need not be.
  const std::string text(url);
  if (!parsed || HoldsControlByte(url) ||
      curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlTarget target;
  target.scheme = UrlPart(parsed.get(), CURLUPART_SCHEME, 0);
  target.host = UrlPart(parsed.get(), CURLUPART_HOST, 0);
  // CURLU_DEFAULT_PORT fills in the scheme's port when none is written, so an empty result means
  // libcurl has no port for it.
  const Text port = UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if ((target.scheme != "http" && target.scheme != "https") || target.host.empty() ||
      port.empty()) {
    return std::nullopt;
  }
  std::from_chars(port.data(), port.data() + port.size(), target.port);
  const Text explicitPort = UrlPart(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  target.hostLine = explicitPort.empty() ? target.host : target.host + ":" + explicitPort;
  target.path = UrlPart(parsed.get(), CURLUPART_PATH, 0);
  return target;
}

}  // namespace vexa
