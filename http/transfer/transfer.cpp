#include "http/transfer/transfer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <stop_token>
#include <string_view>
#include <utility>

#include "http/trust/apply_trust.h"
#include "http/client/run_state.h"
#include "http/connections/idle_socket.h"
#include "http/transfer/session_share.h"
#include "http/transfer/transfer_pace.h"

namespace vexa {
namespace {

// Room reserved ahead for an announced body at most; a larger body grows as
// it arrives, so a false length cannot claim much memory.
constexpr std::uint64_t kMostReserved = 64 * 1024 * 1024;

// Bytes libcurl takes from a connection at a time: a picture of a few
// hundred KiB then arrives in a few reads, writes and wake-ups rather than a
// dozen of each.
constexpr long kReceiveBuffer = 256 * 1024;

// Longest wait for activity before libcurl looks at its own time-outs, and
// the transfer at its pace, again; a stop does not wait for it.
constexpr int kPollMilliseconds = 1000;

// The multi handles that run a transfer now, for a stop to wake. Never
// destroyed: detached workers may still make and end transfers while the
// process runs its exit handlers.
class RunningTransfers {
 public:
  // False, and nothing added, once the client is stopping.
  bool Add(CURLM* multi) {
    const std::lock_guard lock(mutex_);
    if (HttpClientStopping()) {
      return false;
    }
    return multis_.insert(multi).second;
  }

  void Remove(CURLM* multi) {
    const std::lock_guard lock(mutex_);
    multis_.erase(multi);
  }

  // A transfer that is not polling yet finds the wake-up waiting when it does.
  void WakeAll() {
    const std::lock_guard lock(mutex_);
    for (CURLM* multi : multis_) {
      curl_multi_wakeup(multi);
    }
  }

 private:
  std::mutex mutex_;
  std::set<CURLM*> multis_;
};

RunningTransfers& Running() {
  static auto* const running = new RunningTransfers;
  return *running;
}

// Gives the easy handle the set-up every transfer shares.
void SetUp(CURL* h) {
  const HttpTimeouts timeouts = CurrentHttpTimeouts();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A stop leaves a name lookup that is still running behind instead of
  // waiting for it.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall.count()));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  ApplyCertificateTrust(h);
  // A connection idle longer than its kept time is not trusted any more,
  // even before the kept connections close it.
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(timeouts.keptIdle.count()));
  curl_easy_setopt(h, CURLOPT_SHARE, ProcessSessionShare());
}

// Whether the transfer has connected (through any proxy and handshake) and
// is about to send or sending its request.
bool Connected(CURL* easy) {
  curl_off_t microseconds = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &microseconds);
  return microseconds > 0;
}

// The bytes the transfer has moved: the request body sent, and the heads
// and bodies of the answers received.
std::uint64_t BytesMoved(CURL* easy) {
  curl_off_t sent = 0;
  long heads = 0;
  curl_off_t bodies = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &heads);
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &bodies);
  return static_cast<std::uint64_t>(sent) + static_cast<std::uint64_t>(heads) +
         static_cast<std::uint64_t>(bodies);
}

// What libcurl reported the finished `easy` to have ended with;
// CURLE_FAILED_INIT when it reported nothing.
CURLcode FinishedWith(CURLM* multi, CURL* easy) {
  int queued = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      return message->data.result;
    }
  }
  return CURLE_FAILED_INIT;
}

// Whether the status line is that of a "408 Request Timeout".
bool TimedOutStatus(std::string_view statusLine) {
  const std::size_t space = statusLine.find(' ');
  return space != std::string_view::npos && statusLine.substr(space + 1).starts_with("408");
}

// Whether the transfer runs on a connection that an earlier one opened.
bool OnReusedConnection(CURL* easy) {
  long opened = 0;
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &opened);
  return opened == 0;
}

// The socket of the connection that the finished `easy` left in the cache;
// CURL_SOCKET_BAD when it left none. Asked while the handle is still in its
// multi handle, whose cache libcurl looks it up in.
curl_socket_t KeptSocket(CURL* easy) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK) {
    return CURL_SOCKET_BAD;
  }
  return socket;
}

}  // namespace

// Appends one chunk of a response body to the outlet's body; the first chunk
// reserves room for the whole announced length, so the body is never copied
// over as it grows. A body past the limit, or one that memory cannot hold,
// is dropped, since part of it is no body, and returning less than the chunk
// ends the transfer.
std::size_t Transfer::AppendBody(char* data, std::size_t size, std::size_t count, void* outlet) {
  const std::size_t length = size * count;
  auto* to = static_cast<BodyOutlet*>(outlet);
  ByteBuffer& body = *to->body;
  if (length > to->limit - body.size()) {
    ByteBuffer().swap(body);
    return 0;
  }
  try {
    curl_off_t announced = -1;
    if (body.empty() &&
        curl_easy_getinfo(to->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0) {
      body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
          {static_cast<std::uint64_t>(announced), kMostReserved, to->limit})));
    }
    body.insert(body.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    ByteBuffer().swap(body);
    return 0;
  }
  return length;
}

// Hands a header line to the sink, unless it belongs to a 408 on a reused
// connection: that answer ends at the end of its head, before its body could
// pass for anything, and Perform sends the request again.
std::size_t Transfer::PassHeadLine(char* data, std::size_t size, std::size_t count,
                                   void* outlet) {
  const std::size_t length = size * count;
  auto* to = static_cast<HeadOutlet*>(outlet);
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    to->idleEndNotice = TimedOutStatus(line) && OnReusedConnection(to->handle);
  }
  if (to->idleEndNotice) {
    return line == "\r\n" || line == "\n" ? 0 : length;
  }
  return to->hand == nullptr ? length : to->hand(data, size, count, to->sink);
}

Transfer::Transfer(ByteBuffer& body)
    : easy_(curl_easy_init()), slowWindow_(CurrentHttpTimeouts().slowWindow) {
  if (!easy_) {
    return;
  }
  SetUp(easy_.get());
  outlet_ = {easy_.get(), &body};
  curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, &outlet_);
  head_.handle = easy_.get();
  curl_easy_setopt(easy_.get(), CURLOPT_HEADERFUNCTION, PassHeadLine);
  curl_easy_setopt(easy_.get(), CURLOPT_HEADERDATA, &head_);
}

bool Transfer::Perform(KeptConnection* connection) {
  error_ = CURLE_FAILED_INIT;
  tooSlow_ = false;
  if (connection == nullptr || !*connection) {
    return false;
  }
  if (connection->socket != CURL_SOCKET_BAD && InputWaitsOn(connection->socket)) {
    // Closed with its handle, unread.
    *connection = KeptConnection::Open();
    if (!*connection) {
      return false;
    }
  }
  head_.idleEndNotice = false;
  const bool ended = RunOn(*connection);
  if (!head_.idleEndNotice) {
    return ended;
  }
  // The notice's connection is closed, so this run opens a new one, where a
  // 408 is the answer.
  head_.idleEndNotice = false;
  return RunOn(*connection);
}

bool Transfer::RunOn(KeptConnection& connection) {
  CURLM* multi = connection.multi.get();
  CURL* easy = easy_.get();
  connection.socket = CURL_SOCKET_BAD;
  error_ = CURLE_FAILED_INIT;
  if (!Running().Add(multi)) {
    return false;
  }
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    Running().Remove(multi);
    return false;
  }
  // A cancel wakes the poll below, as a stop does.
  const std::stop_callback wake(cancel_, [multi] { curl_multi_wakeup(multi); });
  TransferPace pace(slowWindow_, kSlowestBytesPerSecond);
  int running = 1;
  while (running > 0 && !HttpClientStopping() && !cancel_.stop_requested() &&
         curl_multi_perform(multi, &running) == CURLM_OK) {
    if (running == 0) {
      error_ = FinishedWith(multi, easy);
      connection.socket = KeptSocket(easy);
    } else if (Connected(easy) && !pace.KeepsUp(BytesMoved(easy), TransferPace::Clock::now())) {
      tooSlow_ = true;
      break;
    } else {
      curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
  }
  curl_multi_remove_handle(multi, easy);
  Running().Remove(multi);
  return error_ == CURLE_OK;
}

void WakeTransfersForStop() { Running().WakeAll(); }

}  // namespace vexa
