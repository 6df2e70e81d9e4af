#include "http/file_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/client_call.h"
#include "http/cookie_jar.h"
#include "http/curl_handle.h"
#include "http/host_limits.h"
#include "http/transfer.h"

namespace vexa {
namespace {

// The media type of a Content-Type value: lower case, without parameters
// or blanks.
Text MediaType(std::string_view value) {
  Text type;
  for (const char byte : value.substr(0, value.find(';'))) {
    if (byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n') {
      type += AsciiLowerByte(byte);
    }
  }
  return type;
}

// Where the response header lines of a download go: the process's cookies,
// and the media type of the latest answer.
struct DownloadHead {
  CookieJarCopy* cookies = nullptr;
  Text contentType;

  void Add(std::string_view line) {
    constexpr std::string_view name = "content-type:";
    if (line.starts_with("HTTP/")) {
      contentType.clear();
    } else if (AsciiLower(line.substr(0, name.size())) == name) {
      contentType = MediaType(line.substr(name.size()));
    }
    cookies->SeeHeaderLine(line);
  }
};

// Where the body of a download goes: the sink, and the count and first
// bytes of the body in the result.
struct BodyOutlet {
  const BodySink* sink = nullptr;
  DownloadResult* result = nullptr;
};

// Hands one chunk of the body to the outlet `raw`; taking less than the
// chunk ends the transfer.
std::size_t HandToSink(char* data, std::size_t size, std::size_t count, void* raw) {
  const std::size_t length = size * count;
  const auto* outlet = static_cast<BodyOutlet*>(raw);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  ByteBuffer& leading = outlet->result->leadingBytes;
  leading.insert(leading.end(), bytes, bytes + std::min(length, kLeadingBytes - leading.size()));
  outlet->result->size += length;
  return (*outlet->sink)({bytes, length}) ? length : 0;
}

}  // namespace

DownloadResult DownloadWholeFile(std::string_view address) {
  ByteBuffer body;
  DownloadResult result = DownloadWholeFile(address, [&](std::span<const unsigned char> chunk) {
    body.insert(body.end(), chunk.begin(), chunk.end());
    return true;
  });
  result.body = std::move(body);
  return result;
}

DownloadResult DownloadWholeFile(std::string_view address, const BodySink& sink) {
  const ClientCall call;
  if (!call.Admitted()) {
    return {};
  }
  const Text url(address.substr(0, address.find('#')));
  const std::optional<UrlTarget> target = ReadUrlTarget(url);
  if (!target) {
    return {};
  }
  const HostLimit::Slot slot =
      DownloadHostLimit().Acquire(target->host + ":" + std::to_string(target->port));
  if (!slot) {
    return {};
  }
  DownloadResult result;
  Transfer transfer(result.body);
  if (!transfer) {
    return {};
  }
  CURL* h = transfer.Handle();
  BodyOutlet outlet{&sink, &result};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, HandToSink);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &outlet);
  const Text agent(DownloadAgent);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  CookieJarCopy jar(h);
  DownloadHead head{.cookies = &jar, .contentType = {}};
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, HandHeaderLine<DownloadHead>);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &head);
  const bool transferred = transfer.Perform();
  jar.FoldBack();
  result.status = ResponseStatus(h);
  result.complete = transferred && result.status >= 200 && result.status < 400;
  result.contentType = std::move(head.contentType);
  return result;
}

}  // namespace vexa
