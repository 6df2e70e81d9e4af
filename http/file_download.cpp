#include "http/file_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/client_call.h"
#include "http/content_decoding.h"
#include "http/cookie_jar.h"
#include "http/curl_handle.h"
#include "http/host_limits.h"
#include "http/http_client.h"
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

// Whether a header value holds more than blanks and the line break.
bool HasValue(std::string_view value) {
  return value.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// Where the response header lines of a download go: the process's cookies,
// and what the latest answer is.
struct DownloadHead {
  CookieJar* cookies = nullptr;
  Text contentType;
  int answers = 0;              // status lines seen so far
  bool redirectStatus = false;  // a 3xx status
  // A 3xx status with any Location to follow: its body is no picture's,
  // whichever Location libcurl then takes.
  bool redirect = false;

  void Add(std::string_view line) {
    constexpr std::string_view type = "content-type:";
    constexpr std::string_view location = "location:";
    if (line.starts_with("HTTP/")) {
      ++answers;
      contentType.clear();
      const std::size_t space = line.find(' ');
      redirectStatus = space != std::string_view::npos && line.substr(space + 1).starts_with('3');
      redirect = false;
    } else if (StartsWithIgnoringAsciiCase(line, type)) {
      contentType = MediaType(line.substr(type.size()));
    } else if (redirectStatus && StartsWithIgnoringAsciiCase(line, location)) {
      redirect = redirect || HasValue(line.substr(location.size()));
    }
    cookies->SeeHeaderLine(line);
  }
};

// Where the body of a download goes: the sink, and the count and first
// bytes of the final answer's body in the result. A redirect's body is
// dropped, as libcurl drops it when it follows one.
struct BodyOutlet {
  const BodySink* sink = nullptr;
  const DownloadHead* head = nullptr;
  DownloadResult* result = nullptr;
  std::uint64_t received = 0;  // of every answer's body, held to the limit
  int answerOfBody = 0;        // the answer whose body the sink takes; 0: none yet
};

// Hands one chunk of the body to the outlet `raw`, without the bytes beyond
// the limit; taking less than the chunk ends the transfer.
std::size_t HandToSink(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* outlet = static_cast<BodyOutlet*>(raw);
  const std::size_t taken = static_cast<std::size_t>(
      std::min<std::uint64_t>(size * count, kMostPictureBytes - outlet->received));
  outlet->received += taken;
  if (outlet->head->redirect || taken == 0) {
    return taken;
  }
  // The bodies of two answers never go to one sink: that would make one
  // file of both.
  if (outlet->answerOfBody == 0) {
    outlet->answerOfBody = outlet->head->answers;
  } else if (outlet->answerOfBody != outlet->head->answers) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  ByteBuffer& leading = outlet->result->leadingBytes;
  // No exception may cross libcurl's frames: a sink that throws, or a
  // failure to keep the first bytes, fails the download.
  try {
    leading.insert(leading.end(), bytes, bytes + std::min(taken, kLeadingBytes - leading.size()));
    outlet->result->size += taken;
    return (*outlet->sink)({bytes, taken}) ? taken : 0;
  } catch (...) {
    return 0;
  }
}

// The lines the service adds to a download's request, as it adds the host
// line: a request that asks an HTTP/1.0 server to keep the connection open
// for the next picture, and that asks for no content coding. Null when
// memory ran out. Made once and never freed: libcurl only reads them, from
// any number of transfers at once.
curl_slist* ServiceLines() {
  static curl_slist* const lines = MakeCurlList({"Connection: keep-alive", kNoCodingAsked}).release();
  return lines;
}

// Sets up the request every download sends: HTTP/1.0 on a kept connection,
// the fixed agent, any content type, no answer announcing more than the
// limit, and the host's head and body going to their outlets. False, with
// the request not to be sent, when memory ran out for the service's lines:
// without them it would ask for a coding.
bool AimDownload(CURL* handle, DownloadHead& head, BodyOutlet& body) {
  curl_slist* const serviceLines = ServiceLines();
  if (serviceLines == nullptr) {
    return false;
  }
  const Text agent(DownloadAgent);  // libcurl keeps a copy
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, serviceLines);
  DecodeUnaskedCodings(handle);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMostPictureBytes));
  // A proxy's answer to CONNECT is the proxy's, not the host's: its cookies
  // and its type must not pass for the picture host's.
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, HandHeaderLine<DownloadHead>);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &head);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, HandToSink);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  return true;
}

// A download's place at `target`'s host and port: downloads wait their turn
// there, whichever host they began at.
DownloadPlace PlaceAt(const UrlTarget& target, std::stop_token cancel) {
  return DownloadHostLimit().Acquire(PlaceName(target.host, target.port), std::move(cancel));
}

// The address a download fetches: without its fragment.
Text WithoutFragment(std::string_view address) { return Text(address.substr(0, address.find('#'))); }

// Hands `place` to `handOff`, or gives it back when there is none.
void LeavePlace(DownloadPlace& place, const PlaceHandOff& handOff) {
  if (handOff && place) {
    handOff(std::move(place));
  }
  place = {};
}

// Fetches `url` and follows its redirects, as libcurl follows them, each
// request with the process's cookies for its host and with a place at its
// host in `slot`; true when the last answer arrived whole and redirected no
// further within the limit. A place waited for at another host is given up
// on `cancel`.
bool FetchFollowingRedirects(Transfer& transfer, CookieJar& cookies, Text url, UrlTarget target,
                             DownloadPlace& slot, const PlaceHandOff& handOff,
                             const std::stop_token& cancel) {
  CURL* handle = transfer.Handle();
  for (long redirects = 0;; ++redirects) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    cookies.AimAt(target);
    if (!transfer.Perform(slot.Connections())) {
      return false;
    }
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) {
      return true;
    }
    std::optional<UrlTarget> next = ReadUrlTarget(location);
    if (!next || redirects == kMaxRedirects) {
      return false;
    }
    if (!SameHostAndPort(*next, target)) {
      // Let go of the old place first: two downloads redirected towards
      // each other's hosts must not wait for each other for ever.
      LeavePlace(slot, handOff);
      slot = PlaceAt(*next, cancel);
      if (!slot) {
        return false;
      }
    }
    url = location;
    target = std::move(*next);
  }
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

std::string DownloadHostOf(std::string_view address) {
  const std::optional<UrlTarget> target = ReadUrlTarget(WithoutFragment(address));
  return target ? PlaceName(target->host, target->port) : std::string();
}

DownloadPlace WaitForDownloadPlace(std::string_view address, std::stop_token cancel) {
  const std::optional<UrlTarget> target = ReadUrlTarget(WithoutFragment(address));
  return target ? PlaceAt(*target, std::move(cancel)) : DownloadPlace();
}

DownloadResult DownloadWholeFile(std::string_view address, const BodySink& sink,
                                 std::stop_token cancel) {
  return DownloadWholeFile(address, WaitForDownloadPlace(address, cancel), sink, cancel);
}

DownloadResult DownloadWholeFile(std::string_view address, DownloadPlace place,
                                 const BodySink& sink, std::stop_token cancel,
                                 const PlaceHandOff& handOff) {
  const ClientCall call;
  if (!call.Admitted()) {
    return {};
  }
  const Text url = WithoutFragment(address);
  const std::optional<UrlTarget> target = ReadUrlTarget(url);
  if (!target || !place || cancel.stop_requested()) {
    return {};
  }
  DownloadResult result;
  Transfer transfer(result.body);
  if (!transfer) {
    return {};
  }
  CURL* h = transfer.Handle();
  CookieJar jar(h);
  DownloadHead head{.cookies = &jar, .contentType = {}};
  BodyOutlet outlet{&sink, &head, &result};
  if (!AimDownload(h, head, outlet)) {
    return {};
  }
  transfer.CancelWith(cancel);
  const bool transferred =
      FetchFollowingRedirects(transfer, jar, url, *target, place, handOff, cancel);
  LeavePlace(place, handOff);
  result.status = ResponseStatus(h);
  result.complete = transferred && result.status >= 200 && result.status < 400;
  result.contentType = std::move(head.contentType);
  return result;
}

}  // namespace vexa
