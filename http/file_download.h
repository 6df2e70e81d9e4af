// The whole-file download of a picture.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "http/request/retry_after.h"
#include "text/text.h"

namespace vexa {

// A redirect that a download has yet to follow: the address it leads to,
// the host and port whose place it needs there (as DownloadHostOf names
// them), and the redirects followed up to and with it, which count towards
// kMaxRedirects wherever the download goes on.
struct PendingRedirect {
  Text address;
  std::string host;
  long redirects = 0;
};

class HostPlace;

// A download's place at its host and port: while held, one of the
// kDownloadsPerHost transfers that may run there at once, lent the
// connection kept there. It goes back to its host when destroyed; empty
// when none was given.
class DownloadPlace {
 public:
  DownloadPlace();
  explicit DownloadPlace(HostPlace place);
  DownloadPlace(DownloadPlace&& other) noexcept;
  DownloadPlace& operator=(DownloadPlace&& other) noexcept;
  DownloadPlace(const DownloadPlace&) = delete;
  DownloadPlace& operator=(const DownloadPlace&) = delete;
  ~DownloadPlace();

  explicit operator bool() const;
  // The place name of its host and port, as DownloadHostOf gives it.
  const std::string& Host() const;
  // The host's place itself, for the client's own use; only when not empty.
  HostPlace& Held() { return *place_; }

 private:
  std::unique_ptr<HostPlace> place_;
};

// Why a download did not arrive whole. None when it did, and when only the
// final answer's status or body tell what is wrong with it.
enum class DownloadFailure {
  None,
  BadAddress,        // not a readable http or https address, or one with no host
  UnknownHost,       // the name could not be resolved
  Refused,           // no connection could be made
  NoAnswer,          // the connection closed before any answer
  Reset,             // the connection failed while sending or receiving
  CutShort,          // the body ended before its announced length
  TimedOut,          // no connection, or no bytes, within the time-outs
  TooSlow,           // the bytes came slower than the slowest pace
  TooLarge,          // the body, as announced, sent or decoded, passed its limits
  Tls,               // the TLS handshake failed
  Certificate,       // the host's certificate was refused
  Downgrade,         // a redirect from https to http
  BadRedirect,       // a redirect to an address that cannot be fetched
  TooManyRedirects,  // more than kMaxRedirects redirects
  BadCoding,         // a content coding that is unknown or does not decode
  CodingCutShort,    // a coded stream that ended before its end
  SinkRefused,       // the body sink ended the download
  Stopped,           // the client stopped, or the download was cancelled
  Other,             // any other failure of the transfer
};

struct DownloadResult {
  // The bytes that arrived, possibly none, unless a sink took them.
  ByteBuffer body;
  // How many bytes of the final answer's body arrived, decoded.
  std::uint64_t size = 0;
  // A whole, successful answer: a status below 400, every announced byte,
  // a content coding that could be decoded, whose coded stream ended
  // properly and decoded to no more than kMostPictureBytes and no more than
  // kMostDecodedRatio times its coded bytes, and no connection failure,
  // reset, time-out, pace too slow, stop or cancel.
  bool complete = false;
  // The final answer's status code; 0 when none arrived.
  long status = 0;
  // The first bytes of the final answer's body, at most kLeadingBytes of
  // them, to tell what the body holds when a sink took it.
  ByteBuffer leadingBytes;
  // The media type of the final answer's Content-Type, lower case, without
  // parameters or blanks ("text/html" for "Text/HTML; charset=utf-8");
  // empty when that answer had none.
  Text contentType;
  // Set when a redirect led to a host whose places were all taken and the
  // download was not to wait there: it has left its place and sent nothing
  // to that host, and goes on from here in a place there.
  std::optional<PendingRedirect> pending;
  // Why the download is incomplete, where something other than the final
  // status or body tells.
  DownloadFailure failure = DownloadFailure::None;
  // How long the final answer's Retry-After asks to wait, given in seconds
  // or as a date, and at most kLongestRetryAfter; none when it gave none
  // that could be read.
  std::optional<std::chrono::seconds> retryAfter;
};

inline constexpr std::size_t kLeadingBytes = 32;

// The most body bytes a download takes, redirects' bodies included: a
// picture that announces more ends at once, one that sends more ends at that
// byte, both incomplete, so that an endless body cannot fill the disk.
inline constexpr std::uint64_t kMostPictureBytes = std::uint64_t{1} << 30;

// How many times the bytes that a download's coded body has sent so far its
// decoded bytes may come to: enough for a picture of one flat colour in gzip
// or deflate, which cannot compress much past a thousandfold (zstd and br
// can, and such a picture fails there), while a small answer that decodes
// to a gibibyte ends after its first few mebibytes.
inline constexpr std::uint64_t kMostDecodedRatio = 4096;

inline constexpr std::string_view DownloadAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// One GET over HTTP/1.0 asking for any content type, with the fragment
// dropped, always from the server, following redirects, through the proxy
// that the usual environment variables name, with the cookies of the
// process's store. A body in a content coding (gzip, deflate, br or zstd)
// arrives decoded, though the request asks for no coding. It checks https certificates. At most
// kDownloadsPerHost downloads per host and port run at a time, the others
// wait; each asks to keep its connection, and a connection kept at the host
// serves the next download there, whichever thread makes it. An address
// that is not a readable http or https one, or that holds a control byte,
// gives an empty, incomplete result and nothing is sent.
DownloadResult DownloadWholeFile(std::string_view address);

// Takes a download's body chunk by chunk as it arrives; false ends the
// download, which is then incomplete.
using BodySink = std::function<bool(std::span<const unsigned char> chunk)>;

// The same download with the body handed to `sink` instead of kept, so that
// a large picture never has to fit in memory. A stop requested through
// `cancel` ends it at once, as a stop of the client does: waiting for its
// place, before its request goes out, or while its answer arrives, and its
// place goes at once.
DownloadResult DownloadWholeFile(std::string_view address, const BodySink& sink,
                                 std::stop_token cancel = {});

// The host and port whose places a download of `address` takes, as their
// place name ("host:port", the host in lower case); empty when the address
// names none that can be fetched.
std::string DownloadHostOf(std::string_view address);

// Waits for a place at the host and port of `address`; empty when the
// address names none that can be fetched, the client stops, or a stop is
// requested through `cancel` while it waits.
DownloadPlace WaitForDownloadPlace(std::string_view address, std::stop_token cancel = {});

// A place at `host`, a place name as DownloadHostOf gives it, if one is free
// now; empty when none is, or the client stops.
DownloadPlace TryDownloadPlace(const std::string& host);

// How many download places have been given back so far, at all hosts
// together.
std::uint64_t DownloadPlacesGivenBack();

// Waits until more than `seen` download places have been given back, the
// client stops, or `until` has come: a caller that found every host it wants
// full reads DownloadPlacesGivenBack first, tries them, then waits here.
void WaitForDownloadPlaceGivenBack(
    std::uint64_t seen,
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

// Wakes the callers of WaitForDownloadPlaceGivenBack as a place given back
// does, for a caller that changed what they wait for.
void WakeDownloadPlaceWaiters();

// Takes a download's place once its transfer has left the place's host,
// instead of the place going back there.
using PlaceHandOff = std::function<void(DownloadPlace place)>;

// Told the result of a download as it will be returned, but for its body,
// before the place of its final answer leaves: a caller may act on what
// the answer says before another download can take that place.
using AnswerHeard = std::function<void(const DownloadResult& result)>;

// The same download in `place`, a place at the host of `address` that the
// caller waited for, `redirects` redirects having led to `address`. As soon
// as the transfer leaves a place's host, at its end or at a redirect to
// another host, before the download returns, the place goes to `handOff`
// when one is given, else back to the host. A caller that takes the places
// so also arranges the waits for them: with a `handOff`, a redirect to a
// host with no place free ends the download with the redirect pending,
// rather than waiting there with the caller's thread. `answered`, when
// given, hears the result before the final place leaves.
DownloadResult DownloadWholeFile(std::string_view address, DownloadPlace place,
                                 const BodySink& sink, std::stop_token cancel = {},
                                 const PlaceHandOff& handOff = {}, long redirects = 0,
                                 const AnswerHeard& answered = {});

}  // namespace vexa
