// One transfer on libcurl, run so that a stop of the client ends it at once.
// Internal to the HTTP client.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <new>
#include <stop_token>
#include <string_view>
#include <utility>

#include "http/curl/curl_handle.h"
#include "http/connections/kept_connections.h"
#include "text/text.h"

namespace vexa {

// Redirects a transfer follows before it settles for the answer it has.
inline constexpr long kMaxRedirects = 30;

// A header function for libcurl that hands each response header line, line
// break included, to `Sink::Add(std::string_view)` of the header data; a line
// that cannot be kept (memory exhausted) ends the transfer.
template <typename Sink>
std::size_t HandHeaderLine(char* data, std::size_t size, std::size_t count, void* sink) {
  const std::size_t length = size * count;
  try {
    static_cast<Sink*>(sink)->Add(std::string_view(data, length));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

// An easy handle with the set-up every transfer of the program shares (no
// signals, the process's time-outs and slowest pace, http and https only,
// TLS sessions and names shared, the body of each response appended to
// `body`). It runs on the multi handle of its place at the host, whose kept
// connection it reuses, and leaves its own connection there for the next
// transfer. A stop of the client, or a cancel of the transfer, wakes the
// multi handle, so the transfer ends at once whatever it is waiting for: a
// name, a connection, a handshake or the next bytes.
//
// A kept connection on which anything arrived while it was idle is closed
// instead of reused, since those bytes would pass for the next answer. A
// "408 Request Timeout" on a reused connection is the server's notice that
// it ended the connection while idle, not an answer: the request then goes
// out once more, on a new connection, and the notice reaches no sink.
class Transfer {
 public:
  // Empty when libcurl cannot make the handle.
  explicit Transfer(ByteBuffer& body);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  explicit operator bool() const { return easy_ != nullptr; }
  CURL* Handle() const { return easy_.get(); }

  // From now on an answer's body may hold `most` bytes at most: one byte
  // more drops the body and ends the transfer.
  void LimitBody(std::size_t most) { outlet_.limit = most; }

  // From now on a stop requested through `cancel` ends the transfer as a
  // stop of the client does: at once, with an error.
  void CancelWith(std::stop_token cancel) { cancel_ = std::move(cancel); }

  // The response header lines go to `sink`'s Add, as HandHeaderLine hands
  // them; `sink` outlives the transfer's last Perform.
  template <typename Sink>
  void HandHeadersTo(Sink& sink) {
    head_.hand = HandHeaderLine<Sink>;
    head_.sink = &sink;
  }

  // Runs the request the handle is set up for on `connection` (null: no
  // transfer); true when it ended without a transport error (a connection,
  // time-out, reset, short body, pace too slow or stop is an error, an HTTP
  // error status is not). False at once, with nothing sent, once the client
  // is stopping or the transfer is cancelled.
  bool Perform(KeptConnection* connection);

  // Why the last Perform returned false: libcurl's error for it
  // (CURLE_FAILED_INIT when it never ran), and whether it was ended for a
  // pace too slow.
  CURLcode Error() const { return error_; }
  bool EndedTooSlow() const { return tooSlow_; }

 private:
  // Where the bodies of the answers go, unless the handle is given another
  // writer.
  struct BodyOutlet {
    CURL* handle = nullptr;
    ByteBuffer* body = nullptr;
    std::size_t limit = static_cast<std::size_t>(-1);
  };
  static std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* outlet);

  // Where the response header lines go, and whether the answer they belong
  // to is a notice of an idle connection's end.
  struct HeadOutlet {
    CURL* handle = nullptr;
    curl_write_callback hand = nullptr;
    void* sink = nullptr;
    bool idleEndNotice = false;
  };
  static std::size_t PassHeadLine(char* data, std::size_t size, std::size_t count, void* outlet);

  // One run of the request on `connection`, whose socket it records when
  // the connection stays kept.
  bool RunOn(KeptConnection& connection);

  CurlEasy easy_;
  std::chrono::seconds slowWindow_;
  BodyOutlet outlet_;
  HeadOutlet head_;
  std::stop_token cancel_;
  CURLcode error_ = CURLE_OK;
  bool tooSlow_ = false;
};

// Wakes every running transfer so that it sees the stop; those made later
// are empty. Call after the stop is visible through HttpClientStopping.
void WakeTransfersForStop();

}  // namespace vexa
