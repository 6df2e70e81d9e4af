#include "http/http_request.h"

#include <curl/curl.h>

#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "http/trust/apply_trust.h"
#include "http/client/client_call.h"
#include "http/cookies/cookie_jar.h"
#include "http/request/cookie_text.h"
#include "http/curl/curl_handle.h"
#include "http/curl/url_target.h"
#include "http/request/header_entries.h"
#include "http/connections/host_places.h"
#include "http/request/proxy_list.h"
#include "http/request/request_composition.h"
#include "http/request/received_cookies.h"
#include "http/request/response_head.h"
#include "http/transfer/transfer.h"
#include "http/request/url_parts.h"

namespace vexa {
namespace {

// Where one request of the exchange goes.
struct WireRequest {
  Text url;        // what libcurl connects to; relative redirects resolve against it
  UrlTarget read;  // how libcurl reads `url`; the cookies the request carries are its
  Text target;     // request target sent as it is; empty lets libcurl form it from `url`
  Text hostLine;   // value of the Host line
  Text proxy;      // as libcurl takes it; empty: direct, whatever the environment says
  int method = kMethodGet;
  // Scheme, host or port differ from the first request's: the caller's Host,
  // Cookie and Authorization lines do not go there, as browsers and curl do.
  bool anotherOrigin = false;
};

bool SameEndpoint(const std::optional<UrlTarget>& target, const Text& host, long port) {
  return target && target->host == host && target->port == port;
}

// The first request: host and port exactly as the address parts give them,
// the address path as the request target, in absolute form when an HTTP
// proxy forwards a plain-http request. Nothing when libcurl cannot connect
// to that host and port (a port outside 1..65535 included), or when the
// address holds a control byte.
std::optional<WireRequest> FirstRequest(std::string_view url, const ComposedRequest& request) {
  if (HoldsControlByte(url)) {
    return std::nullopt;
  }
  const Text scheme = request.secure ? "https" : "http";
  const long defaultPort = request.secure ? 443 : 80;
  const Text host = UrlHost(url);
  const long port = ServerPort(url, request.secure);
  if (port < 1 || port > 65535) {
    return std::nullopt;
  }
  const Text path = UrlPath(url);
  // The path goes out as it is through the request target; in the address
  // it only serves to resolve relative redirects, so the blanks that
  // libcurl's parser refuses are escaped there.
  WireRequest wire;
  wire.url = scheme + "://" + host + ":" + std::to_string(port) +
             ReplaceAll(path.substr(0, path.find('#')), " ", "%20");
  std::optional<UrlTarget> read = ReadUrlTarget(wire.url);
  if (!SameEndpoint(read, host, port)) {
    return std::nullopt;
  }
  wire.read = std::move(*read);
  wire.hostLine = port == defaultPort ? host : host + ":" + std::to_string(port);
  wire.proxy = ProxyForScheme(request.proxy, scheme);
  wire.target =
      IsHttpProxy(wire.proxy) && !request.secure ? scheme + "://" + wire.hostLine + path : path;
  wire.method = request.method;
  return wire;
}

// 303 turns every method but HEAD into GET, and 301 and 302 turn POST into
// GET, as browsers do; other redirects keep the method and its body.
int RedirectedMethod(int method, long status) {
  const bool becomesGet = (status == 303 && method != kMethodHead) ||
                          ((status == 301 || status == 302) && method == kMethodPost);
  return becomesGet ? kMethodGet : method;
}

bool SameOrigin(const UrlTarget& one, const UrlTarget& other) {
  return one.scheme == other.scheme && AsciiLower(one.host) == AsciiLower(other.host) &&
         one.port == other.port;
}

// The request that follows a redirect answer to `location` (absolute, as
// libcurl resolved it) in an exchange that began at `origin`; nothing when
// the answer is no redirect to follow.
std::optional<WireRequest> NextRequest(const WireRequest& previous, const UrlTarget& origin,
                                       long status, const char* location,
                                       std::string_view proxyList) {
  const bool redirect =
      status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  if (!redirect || location == nullptr) {
    return std::nullopt;
  }
  const std::optional<UrlTarget> target = ReadUrlTarget(location);
  if (!target) {
    return std::nullopt;
  }
  WireRequest next;
  next.url = location;
  next.read = *target;
  next.hostLine = target->hostLine;
  next.proxy = ProxyForScheme(proxyList, target->scheme);
  next.method = RedirectedMethod(previous.method, status);
  next.anotherOrigin = !SameOrigin(*target, origin);
  return next;
}

// Points the handle at the request and sets its verb. Methods other than GET
// and HEAD carry the body when there is one, and POST and PUT announce even
// an empty one. HEAD sends none: libcurl's no-body mode, which keeps it from
// waiting for an answer body that never comes, cannot send one.
void AimTransfer(CURL* handle, const WireRequest& wire, const ByteBuffer& body,
                 curl_slist* headers) {
  curl_easy_setopt(handle, CURLOPT_URL, wire.url.c_str());
  curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET,
                   wire.target.empty() ? nullptr : wire.target.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXY, wire.proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  if (wire.method == kMethodGet) {
    return;
  }
  if (wire.method == kMethodHead) {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    return;
  }
  if (!body.empty() || wire.method == kMethodPost || wire.method == kMethodPut) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                     body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
  }
  if (wire.method != kMethodPost) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(MethodVerb(wire.method)).c_str());
  }
}

// Where the response header lines go: the call's head, and the process's
// cookies when the call uses them.
struct HeaderSink {
  ResponseHead* head = nullptr;
  CookieJar* cookies = nullptr;

  void Add(std::string_view line) {
    head->Add(line);
    if (cookies != nullptr) {
      cookies->SeeHeaderLine(line);
    }
  }
};

// What the session fixes for every request of the call: HTTP/1.1, the agent
// (cut at a line break, which a header line cannot hold), no proxy from the
// environment, and the header lines gathered.
void SetUpSession(Transfer& transfer, const ComposedRequest& request, HeaderSink& sink) {
  CURL* handle = transfer.Handle();
  const Text agent = request.agent.substr(0, request.agent.find_first_of("\r\n"));
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  transfer.HandHeadersTo(sink);
}

// The body a method other than GET sends: the byte body, or the text body's
// bytes when it is empty, which the caller's byte body then receives.
ByteBuffer BodyToSend(int method, const HttpRequestOptions& options) {
  if (method == kMethodGet) {
    return {};
  }
  if (options.byteBody != nullptr && !options.byteBody->empty()) {
    return *options.byteBody;
  }
  ByteBuffer body(options.textBody.begin(), options.textBody.end());
  if (options.byteBody != nullptr) {
    *options.byteBody = body;
  }
  return body;
}

// A request's place at the host and port it connects to.
HostPlace PlaceAt(const UrlTarget& target, const std::stop_token& cancel) {
  return RequestPlaces().Acquire(PlaceName(target.host, target.port), cancel);
}

// Sends the request, following redirects unless told not to, each with the
// process's cookies for its host when the call uses them, and each in a
// place at its host, `place`, whose kept connection it uses, a place at
// another host given up on `cancel`; `body` and `head` end up holding the
// last response's. True when that response arrived whole.
bool Exchange(Transfer& transfer, WireRequest wire, const ComposedRequest& request,
              const ByteBuffer& sent, bool followRedirects, CookieJar* cookies, ByteBuffer& body,
              ResponseHead& head, HostPlace& place, const std::stop_token& cancel) {
  CURL* handle = transfer.Handle();
  const UrlTarget origin = wire.read;
  const Text elsewhere = WithoutCallerIdentity(request.headers);
  for (long redirects = 0;; ++redirects) {
    const CurlList headers = MakeCurlList(
        CurlHeaderEntries(wire.hostLine, wire.anotherOrigin ? elsewhere : request.headers));
    if (!headers) {
      return false;
    }
    AimTransfer(handle, wire, sent, headers.get());
    if (cookies != nullptr) {
      cookies->AimAt(wire.read);
    }
    body.clear();
    head = ResponseHead{};
    const bool whole = transfer.Perform(place.Connections());
    if (!whole || !followRedirects || redirects == kMaxRedirects) {
      return whole;
    }
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    std::optional<WireRequest> next =
        NextRequest(wire, origin, ResponseStatus(handle), location, request.proxy);
    if (!next) {
      return true;
    }
    if (!MayRedirect(wire.read.scheme, next->read.scheme)) {
      // What came is no answer: the page would come over plain http.
      body.clear();
      head = ResponseHead{};
      return false;
    }
    if (!SameHostAndPort(next->read, wire.read)) {
      // The old place goes first: two requests redirected towards each
      // other's hosts must not wait for each other for ever.
      place = {};
      place = PlaceAt(next->read, cancel);
      if (!place) {
        return false;
      }
    }
    wire = std::move(*next);
  }
}

}  // namespace

ByteBuffer HttpRequest(std::string_view url, const HttpRequestOptions& options) {
  if (options.bodyWhole != nullptr) {
    *options.bodyWhole = false;
  }
  const ClientCall call;
  if (!call.Admitted()) {
    return {};
  }
  const ComposedRequest request = ComposeRequest(url, options);
  HostPlace place = RequestPlaces().Acquire(
      PlaceName(UrlHost(url), ServerPort(url, request.secure)), options.cancel);
  if (!place) {
    return {};
  }
  ByteBuffer body;
  ResponseHead head;
  Transfer transfer(body);
  if (!transfer) {
    return {};
  }
  transfer.CancelWith(options.cancel);
  CURL* handle = transfer.Handle();
  const bool ownCookies = options.cookies != nullptr;
  std::optional<CookieJar> jar;
  if (!ownCookies) {
    jar.emplace(handle);
  }
  HeaderSink sink{&head, jar ? &*jar : nullptr};
  SetUpSession(transfer, request, sink);
  if (options.bodyLimit) {
    transfer.LimitBody(*options.bodyLimit);
    // An answer that announces more ends before its body arrives.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(*options.bodyLimit));
  }
  const ByteBuffer sent = BodyToSend(request.method, options);
  if (std::optional<WireRequest> first = FirstRequest(url, request)) {
    const bool whole = Exchange(transfer, std::move(*first), request, sent, !options.noRedirect,
                                sink.cookies, body, head, place, options.cancel);
    if (options.bodyWhole != nullptr) {
      *options.bodyWhole = whole;
    }
  }
  place = {};

  const Text receivedHeaders = head.Block();
  Text receivedCookies = ReceivedCookies(receivedHeaders);
  if (request.mergeCookies && ownCookies) {
    receivedCookies = MergeCookies(*options.cookies, receivedCookies);
  }
  if (options.receivedCookies != nullptr) {
    *options.receivedCookies = std::move(receivedCookies);
  }
  if (options.receivedHeaders != nullptr) {
    *options.receivedHeaders = receivedHeaders;
  }
  return body;
}

}  // namespace vexa
