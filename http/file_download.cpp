#include "http/file_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/trust/apply_trust.h"
#include "http/client/client_call.h"
#include "http/transfer/content_decoding.h"
#include "http/cookies/cookie_jar.h"
#include "http/curl/curl_handle.h"
#include "http/curl/url_target.h"
#include "http/connections/host_places.h"
#include "http/client/run_state.h"
#include "http/transfer/transfer.h"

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
  // The values of the answer's Content-Encoding lines, joined by commas.
  Text contentCoding;
  // The wait the answer's Retry-After asks for.
  std::optional<std::chrono::seconds> retryAfter = std::nullopt;
  int answers = 0;              // status lines seen so far
  bool redirectStatus = false;  // a 3xx status
  // A 3xx status with any Location to follow: its body is no picture's,
  // whichever Location libcurl then takes.
  bool redirect = false;

  void Add(std::string_view line) {
    constexpr std::string_view type = "content-type:";
    constexpr std::string_view coding = "content-encoding:";
    constexpr std::string_view location = "location:";
    constexpr std::string_view retry = "retry-after:";
    if (line.starts_with("HTTP/")) {
      ++answers;
      contentType.clear();
      contentCoding.clear();
      retryAfter.reset();
      const std::size_t space = line.find(' ');
      redirectStatus = space != std::string_view::npos && line.substr(space + 1).starts_with('3');
      redirect = false;
    } else if (StartsWithIgnoringAsciiCase(line, type)) {
      contentType = MediaType(line.substr(type.size()));
    } else if (StartsWithIgnoringAsciiCase(line, coding)) {
      contentCoding += (contentCoding.empty() ? "" : ",") + Text(line.substr(coding.size()));
    } else if (StartsWithIgnoringAsciiCase(line, retry)) {
      retryAfter = ReadRetryAfter(line.substr(retry.size()), std::chrono::system_clock::now());
    } else if (redirectStatus && StartsWithIgnoringAsciiCase(line, location)) {
      redirect = redirect || HasValue(line.substr(location.size()));
    }
    cookies->SeeHeaderLine(line);
  }
};

// Where the body of a download goes: decoded, to the sink, and the count
// and first bytes of the final answer's body in the result. A redirect's
// body is dropped, as libcurl drops it when it follows one.
struct BodyOutlet {
  const BodySink* sink = nullptr;
  const DownloadHead* head = nullptr;
  DownloadResult* result = nullptr;
  std::uint64_t received = 0;  // of every answer's body as it came, held to the limit
  int answerOfBody = 0;        // the answer whose body the sink takes; 0: none yet
  // Decodes the body that the sink takes, made at its first byte.
  std::unique_ptr<ContentDecoder> decoder;
  std::uint64_t coded = 0;  // bytes of that body as it came
  // Why the outlet ended the transfer, when it did.
  DownloadFailure refusal = DownloadFailure::None;

  // Ends the transfer for `why`: returns the count of bytes that does.
  std::size_t Refuse(DownloadFailure why) {
    refusal = why;
    return 0;
  }

  // Hands decoded bytes to the sink, keeping the first ones; false once
  // they grow past kMostDecodedRatio times the coded bytes so far, or past
  // kMostPictureBytes, up to which the sink still takes them.
  bool TakeDecoded(std::span<const unsigned char> decoded) {
    std::uint64_t& size = result->size;
    if (size + decoded.size() > kMostDecodedRatio * coded) {
      refusal = DownloadFailure::TooLarge;
      return false;
    }
    const bool withinLimit = decoded.size() <= kMostPictureBytes - size;
    decoded = decoded.first(std::min<std::uint64_t>(decoded.size(), kMostPictureBytes - size));
    ByteBuffer& leading = result->leadingBytes;
    leading.insert(leading.end(), decoded.begin(),
                   decoded.begin() + std::min(decoded.size(), kLeadingBytes - leading.size()));
    size += decoded.size();
    if (!decoded.empty() && !(*sink)(decoded)) {
      refusal = DownloadFailure::SinkRefused;
      return false;
    }
    if (!withinLimit) {
      refusal = DownloadFailure::TooLarge;
    }
    return withinLimit;
  }

  // Whether the final answer's body ended where its coding says it ends,
  // an empty body included.
  bool Ended() {
    if (!decoder) {
      decoder = MakeContentDecoder(head->contentCoding);
    }
    return decoder && decoder->Ended();
  }
};

// Hands one chunk of the body to the outlet `raw`, decoded, without the
// bytes beyond the limit; taking less than the chunk ends the transfer.
std::size_t HandToSink(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* outlet = static_cast<BodyOutlet*>(raw);
  const std::size_t taken = static_cast<std::size_t>(
      std::min<std::uint64_t>(size * count, kMostPictureBytes - outlet->received));
  outlet->received += taken;
  if (taken < size * count) {
    outlet->refusal = DownloadFailure::TooLarge;
  }
  if (outlet->head->redirect || taken == 0) {
    return taken;
  }
  // The bodies of two answers never go to one sink: that would make one
  // file of both.
  if (outlet->answerOfBody == 0) {
    outlet->answerOfBody = outlet->head->answers;
  } else if (outlet->answerOfBody != outlet->head->answers) {
    return outlet->Refuse(DownloadFailure::Other);
  }
  // No exception may cross libcurl's frames: a sink that throws, or a
  // failure to keep the first bytes, fails the download.
  try {
    if (!outlet->decoder) {
      outlet->decoder = MakeContentDecoder(outlet->head->contentCoding);
      if (!outlet->decoder) {
        return outlet->Refuse(DownloadFailure::BadCoding);
      }
    }
    outlet->coded += taken;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const bool decoded = outlet->decoder->Decode(
        {bytes, taken},
        [outlet](std::span<const unsigned char> piece) { return outlet->TakeDecoded(piece); });
    if (!decoded && outlet->refusal == DownloadFailure::None) {
      return outlet->Refuse(DownloadFailure::BadCoding);
    }
    return decoded ? taken : 0;
  } catch (...) {
    return outlet->Refuse(DownloadFailure::Other);
  }
}

// The lines the service adds to a download's request, as it adds the host
// line: a request that asks an HTTP/1.0 server to keep the connection open
// for the next picture. Null when memory ran out. Made once and never freed:
// libcurl only reads them, from any number of transfers at once.
curl_slist* ServiceLines() {
  static curl_slist* const lines = MakeCurlList({"Connection: keep-alive"}).release();
  return lines;
}

// Sets up the request every download sends: HTTP/1.0 on a kept connection,
// the fixed agent, any content type, no answer announcing more than the
// limit, and the host's head and body going to their outlets, the body as
// it came: it asks for no content coding, and decodes one that comes all
// the same itself. False, with the request not to be sent, when memory ran
// out for the service's lines.
bool AimDownload(Transfer& transfer, DownloadHead& head, BodyOutlet& body) {
  CURL* handle = transfer.Handle();
  curl_slist* const serviceLines = ServiceLines();
  if (serviceLines == nullptr) {
    return false;
  }
  const Text agent(DownloadAgent);  // libcurl keeps a copy
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, serviceLines);
  curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMostPictureBytes));
  // A proxy's answer to CONNECT is the proxy's, not the host's: its cookies
  // and its type must not pass for the picture host's.
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, HandToSink);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  transfer.HandHeadersTo(head);
  return true;
}

// A download's place at `target`'s host and port: downloads wait their turn
// there, whichever host they began at, or take one only if it is free now
// when they are not to `wait`. A wait is given up on `cancel`.
DownloadPlace PlaceAt(const UrlTarget& target, std::stop_token cancel, bool wait = true) {
  std::string host = PlaceName(target.host, target.port);
  return DownloadPlace(wait ? DownloadPlaces().Acquire(std::move(host), std::move(cancel))
                            : DownloadPlaces().TryAcquire(std::move(host)));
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

// Why `transfer`'s last run failed: a stop, the pace, what the outlet
// `body` refused, or libcurl's error.
DownloadFailure TransferFailure(const Transfer& transfer, const BodyOutlet& body,
                                const std::stop_token& cancel) {
  if (HttpClientStopping() || cancel.stop_requested()) {
    return DownloadFailure::Stopped;
  }
  if (transfer.EndedTooSlow()) {
    return DownloadFailure::TooSlow;
  }
  switch (transfer.Error()) {
    case CURLE_WRITE_ERROR:
      return body.refusal == DownloadFailure::None ? DownloadFailure::Other : body.refusal;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return DownloadFailure::UnknownHost;
    case CURLE_COULDNT_CONNECT:
      return DownloadFailure::Refused;
    case CURLE_GOT_NOTHING:
      return DownloadFailure::NoAnswer;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return DownloadFailure::Reset;
    case CURLE_PARTIAL_FILE:
      return DownloadFailure::CutShort;
    case CURLE_OPERATION_TIMEDOUT:
      return DownloadFailure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
      return DownloadFailure::TooLarge;
    case CURLE_BAD_CONTENT_ENCODING:
      return DownloadFailure::BadCoding;
    case CURLE_SSL_CONNECT_ERROR:
      return DownloadFailure::Tls;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return DownloadFailure::Certificate;
    default:
      return DownloadFailure::Other;
  }
}

// Fetches `url`, which `redirects` redirects led to, and follows its
// redirects, as libcurl follows them, each request with the process's
// cookies for its host and with a place at its host in `place`, the body
// going to `body`; None when the last answer arrived whole and redirected
// no further within the limit, else why not. With a `handOff`, a redirect
// to a host with no place free is left in `pending`, with None. A place
// waited for at another host is given up on `cancel`.
DownloadFailure FetchFollowingRedirects(Transfer& transfer, const BodyOutlet& body,
                                        CookieJar& cookies, Text url, UrlTarget target,
                                        long redirects, DownloadPlace& place,
                                        const PlaceHandOff& handOff,
                                        const std::stop_token& cancel,
                                        std::optional<PendingRedirect>& pending) {
  CURL* handle = transfer.Handle();
  for (;; ++redirects) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    cookies.AimAt(target);
    if (!transfer.Perform(place.Held().Connections())) {
      return TransferFailure(transfer, body, cancel);
    }
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) {
      return DownloadFailure::None;
    }
    std::optional<UrlTarget> next = ReadUrlTarget(location);
    if (!next) {
      return DownloadFailure::BadRedirect;
    }
    if (redirects >= kMaxRedirects) {
      return DownloadFailure::TooManyRedirects;
    }
    if (!MayRedirect(target.scheme, next->scheme)) {
      return DownloadFailure::Downgrade;
    }
    if (!SameHostAndPort(*next, target)) {
      // Let go of the old place first: two downloads redirected towards
      // each other's hosts must not wait for each other for ever.
      LeavePlace(place, handOff);
      place = PlaceAt(*next, cancel, !handOff);
      if (!place) {
        if (!handOff || cancel.stop_requested()) {
          return DownloadFailure::Stopped;
        }
        pending = PendingRedirect{location, PlaceName(next->host, next->port), redirects + 1};
        return DownloadFailure::None;
      }
    }
    url = location;
    target = std::move(*next);
  }
}

// A download that failed for `why` before anything arrived.
DownloadResult FailedFor(DownloadFailure why) {
  DownloadResult result;
  result.failure = why;
  return result;
}

// Downloads `url`, as `target` reads it (nothing when it cannot be read),
// in `place`, a place at its host and port; see DownloadWholeFile.
DownloadResult DownloadFrom(const Text& url, const std::optional<UrlTarget>& target,
                            DownloadPlace place, const BodySink& sink, std::stop_token cancel,
                            const PlaceHandOff& handOff, long redirects,
                            const AnswerHeard& answered) {
  const ClientCall call;
  if (!call.Admitted() || cancel.stop_requested()) {
    return FailedFor(DownloadFailure::Stopped);
  }
  if (!target || !place) {
    return FailedFor(DownloadFailure::BadAddress);
  }
  DownloadResult result;
  Transfer transfer(result.body);
  if (!transfer) {
    return FailedFor(DownloadFailure::Other);
  }
  CURL* h = transfer.Handle();
  CookieJar jar(h);
  DownloadHead head{.cookies = &jar, .contentType = {}, .contentCoding = {}};
  BodyOutlet outlet{.sink = &sink, .head = &head, .result = &result, .decoder = {}};
  if (!AimDownload(transfer, head, outlet)) {
    return FailedFor(DownloadFailure::Other);
  }
  transfer.CancelWith(cancel);
  result.failure = FetchFollowingRedirects(transfer, outlet, jar, url, *target, redirects, place,
                                           handOff, cancel, result.pending);
  result.status = ResponseStatus(h);
  const bool transferred = result.failure == DownloadFailure::None && !result.pending;
  if (transferred && result.status >= 200 && result.status < 400 && !outlet.Ended()) {
    result.failure =
        outlet.decoder ? DownloadFailure::CodingCutShort : DownloadFailure::BadCoding;
  }
  result.complete = transferred && result.status >= 200 && result.status < 400 &&
                    result.failure == DownloadFailure::None;
  result.contentType = std::move(head.contentType);
  result.retryAfter = head.retryAfter;
  if (answered) {
    answered(result);
  }
  LeavePlace(place, handOff);
  return result;
}

}  // namespace

DownloadPlace::DownloadPlace() = default;

DownloadPlace::DownloadPlace(HostPlace place) : place_(std::make_unique<HostPlace>(std::move(place))) {}

DownloadPlace::DownloadPlace(DownloadPlace&& other) noexcept = default;

DownloadPlace& DownloadPlace::operator=(DownloadPlace&& other) noexcept = default;

DownloadPlace::~DownloadPlace() = default;

DownloadPlace::operator bool() const { return place_ && *place_; }

const std::string& DownloadPlace::Host() const {
  static const std::string none;
  return place_ ? place_->Host() : none;
}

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

DownloadPlace TryDownloadPlace(const std::string& host) {
  return DownloadPlace(DownloadPlaces().TryAcquire(host));
}

std::uint64_t DownloadPlacesGivenBack() { return DownloadPlaces().PlacesGivenBack(); }

void WaitForDownloadPlaceGivenBack(std::uint64_t seen,
                                   std::chrono::steady_clock::time_point until) {
  DownloadPlaces().WaitForPlaceGivenBack(seen, until);
}

void WakeDownloadPlaceWaiters() { DownloadPlaces().WakePlaceWaiters(); }

DownloadResult DownloadWholeFile(std::string_view address, const BodySink& sink,
                                 std::stop_token cancel) {
  const Text url = WithoutFragment(address);
  const std::optional<UrlTarget> target = ReadUrlTarget(url);
  DownloadPlace place = target ? PlaceAt(*target, cancel) : DownloadPlace();
  return DownloadFrom(url, target, std::move(place), sink, cancel, {}, 0, {});
}

DownloadResult DownloadWholeFile(std::string_view address, DownloadPlace place,
                                 const BodySink& sink, std::stop_token cancel,
                                 const PlaceHandOff& handOff, long redirects,
                                 const AnswerHeard& answered) {
  const Text url = WithoutFragment(address);
  return DownloadFrom(url, ReadUrlTarget(url), std::move(place), sink, std::move(cancel), handOff,
                      redirects, answered);
}

}  // namespace vexa
