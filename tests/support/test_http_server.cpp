/*
 * Runs a scripted HTTP/1.x server. AcceptLoop takes each loopback connection and starts a Serve
 * thread for it. Serve cuts request heads and Content-Length bodies out of a pending buffer,
 * records them, asks the script for a ScriptedReply and hands it to Answer. Answer sends what
 * ReplyBytes builds and then holds, stalls, resets or closes as the reply's BodyEnd says;
 * generated bodies go through AnswerGenerated and SendGenerated. mutex_ guards the recorded
 * requests, the client, idle and leftover sets and the generated tallies, and stopping_ with
 * stopped_ lets the destructor wake every wait.
 */
#include "tests/support/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "tests/support/loopback.h"
#include "tests/support/process_counts.h"

namespace vexa::testing_support {
namespace {

// Appends what the socket has; false at the end of the stream or an error.
bool ReadMore(int socket, std::string& pending) {
  char buffer[16384];
  const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
  // Zero means the peer closed and a negative value an error; either way the caller stops reading
  // this connection.
  if (got <= 0) {
    return false;
  }
  pending.append(buffer, static_cast<std::size_t>(got));
  return true;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The Content-Length a request head announces; 0 without one.
std::size_t AnnouncedLength(const std::string& head) {
  // Header names are matched without regard to case, so the search runs on a lowered copy while
  // the number is read from the original, whose offsets are the same.
  const std::string lower = Lower(head);
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) {
    return 0;
  }
  // 17 is the length of "\r\ncontent-length:"; strtoul skips the spaces after the colon, so
  // "Content-Length: 42" gives 42.
  return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

// Whether the connection ends with the answer to `request`: an HTTP/1.0
// request keeps it only when it asks to.
bool ClosesAfterAnswer(const RecordedRequest& request) {
  const std::string lower = Lower(request.head);
  // Only the request line is checked for the version: "GET / HTTP/1.0" without a "Connection:
  // keep-alive" line closes, while any HTTP/1.1 request keeps the connection open.
  return lower.substr(0, lower.find("\r\n")).ends_with("http/1.0") &&
         lower.find("\r\nconnection: keep-alive\r\n") == std::string::npos;
}

// `piece` as one chunk of a chunked body.
std::string Chunk(std::string_view piece) {
  char size[32];
  // The chunk size is written in hex, so a 1000-byte piece starts with "3e8\r\n".
  snprintf(size, sizeof size, "%zx\r\n", piece.size());
  return size + std::string(piece) + "\r\n";
}

}  // namespace

// The whole of it (a held one included), the head and the first `sentBytes`
// of the body when the body ends early, or only the head of a generated one.
std::string ReplyBytes(const ScriptedReply& reply) {
  std::string bytes = reply.statusLine + "\r\n";
  for (const std::string& line : reply.headerLines) {
    bytes += line + "\r\n";
  }
  if (reply.chunked) {
    // A chunked reply never gets a Content-Length line, whatever announceLength says.
    bytes += "Transfer-Encoding: chunked\r\n\r\n";
    if (reply.generated) {
      // SendGenerated sends a generated body's chunks and its last chunk later.
      return bytes;
    }
    constexpr std::size_t chunk = 1000;
    // A 2500-byte body goes out as chunks of 1000, 1000 and 500 bytes, then the zero-size last
    // chunk.
    for (std::size_t at = 0; at < reply.body.size(); at += chunk) {
      bytes += Chunk(std::string_view(reply.body).substr(at, chunk));
    }
    return bytes + "0\r\n\r\n";
  }
  if (reply.generated) {
    // An endless generated body (0 bytes) has no length to announce, so its end can only be seen
    // when the connection closes.
    const bool announced = reply.announceLength && reply.generated->bytes > 0;
    return bytes + (announced ? "Content-Length: " + std::to_string(reply.generated->bytes) + "\r\n"
                              : "") +
           "\r\n";
  }
  if (reply.announceLength) {
    bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  bytes += "\r\n";
  const bool whole = reply.end == BodyEnd::Whole || reply.end == BodyEnd::Hold;
  // Close, Reset and Stall cut the body to its first sentBytes bytes, while the Content-Length
  // above still announces the whole body.
  return bytes + (whole ? reply.body : reply.body.substr(0, reply.sentBytes));
}

namespace {

// Second word (index 1) or first word (index 0) of the request line.
std::string RequestLineWord(const std::string& head, std::size_t index) {
  const std::string line = head.substr(0, head.find("\r\n"));
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    // Each step moves past the next space: for "GET /a HTTP/1.1" and index 1, start lands on "/a".
    start = line.find(' ', start) + 1;
  }
  return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

std::string RecordedRequest::Method() const { return RequestLineWord(head, 0); }

std::string RecordedRequest::Target() const { return RequestLineWord(head, 1); }

std::string RecordedRequest::HeaderLine(std::string_view name) const {
  const std::size_t at = head.find("\r\n" + std::string(name) + ": ");
  // The leading CR LF keeps the request line from matching; at + 2 skips it, and the line ends at
  // the next CR LF, which every recorded head has.
  return at == std::string::npos ? "" : head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
}

ScriptedReply Reply(std::string statusLine, std::string body) {
  ScriptedReply reply;
  reply.statusLine = std::move(statusLine);
  reply.body = std::move(body);
  return reply;
}

ScriptedReply EndingEarly(BodyEnd end, std::size_t sentBytes) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "0123456789");
  reply.end = end;
  reply.sentBytes = sentBytes;
  return reply;
}

ScriptedReply Generated(std::uint64_t bytes, std::uint64_t bytesPerSecond) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "");
  reply.generated = GeneratedBody{bytes, bytesPerSecond};
  return reply;
}

TestHttpServer::TestHttpServer(Script script) : script_(std::move(script)) {
  // listener_ and port_ are set before the thread starts, so AcceptLoop and Origin read settled
  // values.
  const Listener listener = ListenOnLoopback(128);
  listener_ = listener.socket;
  port_ = listener.port;
  acceptor_ = std::thread(&TestHttpServer::AcceptLoop, this);
}

TestHttpServer::~TestHttpServer() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock so that AcceptLoop, which checks it under the same lock,
    // either registers a client before this point or closes it.
    stopping_ = true;
  }
  // Wakes Wait in every connection thread, so delays end at once.
  stopped_.notify_all();
  // Makes the blocked accept4 fail so that AcceptLoop sees stopping_ and returns.
  shutdown(listener_, SHUT_RDWR);
  // Once the acceptor has ended, no client or thread can be added, so the loops below see them
  // all.
  acceptor_.join();
  close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (const int client : clients_) {
      // Shutting a client down ends its blocked recv; Serve then closes the socket itself.
      shutdown(client, SHUT_RDWR);
    }
  }
  for (std::thread& connection : connections_) {
    connection.join();
  }
}

std::string TestHttpServer::Origin() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestHttpServer::Url(std::string_view path) const {
  return "http://" + Origin() + std::string(path);
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestHttpServer::AcceptLoop() {
  for (;;) {
    // Not handed down to the programs that the tests start.
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // A failed accept while running is retried.
      if (stopping_) {
        return;
      }
      continue;
    }
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(client);
      return;
    }
    clients_.insert(client);
    ++accepted_;
    connections_.emplace_back(&TestHttpServer::Serve, this, client);
  }
}

void TestHttpServer::Serve(int client) {
  std::string pending;
  int onConnection = 0;
  // Requests on one connection are taken in turn; bytes after one request stay in pending as the
  // start of the next.
  for (bool open = true; open && !stopping_;) {
    std::size_t headEnd = pending.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      std::lock_guard lock(mutex_);
      // A connection counts as idle only while no whole head is buffered, which is what
      // CloseIdleConnections acts on.
      idle_.insert(client);
    }
    while (headEnd == std::string::npos && (open = ReadMore(client, pending))) {
      headEnd = pending.find("\r\n\r\n");
    }
    {
      std::lock_guard lock(mutex_);
      idle_.erase(client);
    }
    if (!open) {
      break;
    }
    RecordedRequest request;
    request.head = pending.substr(0, headEnd + 4);
    pending.erase(0, headEnd + 4);
    const std::size_t length = AnnouncedLength(request.head);
    while (pending.size() < length && (open = ReadMore(client, pending))) {
    }
    request.body = pending.substr(0, length);
    request.onConnection = ++onConnection;
    // When the body came short, pending is emptied instead of being cut past its end.
    pending.erase(0, std::min(length, pending.size()));
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const int active = ++active_;
    // compare_exchange_weak reloads seen when it fails, so the loop runs until the maximum is at
    // least active: with active 3 and maxActive_ 2 it stores 3.
    for (int seen = maxActive_; active > seen && !maxActive_.compare_exchange_weak(seen, active);) {
    }
    const ScriptedReply reply = script_(request);
    if (!reply.leftover.empty()) {
      // Kept before the answer goes, so that a client holding the whole
      // answer finds its leftover ready to send.
      std::lock_guard lock(mutex_);
      leftovers_[client] = reply.leftover;
    }
    // Every ending other than Whole and Hold makes Answer return false, so the connection closes
    // after such a reply.
    open = Answer(client, reply) && !reply.close && !ClosesAfterAnswer(request);
  }
  std::lock_guard lock(mutex_);
  // The leftover and the client entry go before close, so no other method reaches a descriptor
  // number that may be reused.
  leftovers_.erase(client);
  clients_.erase(client);
  close(client);
}

void TestHttpServer::SendLeftovers() {
  // The lock is held while waiting for the acknowledgements, so no connection thread can erase a
  // leftover or close its socket in the meantime.
  std::lock_guard lock(mutex_);
  for (const auto& [client, leftover] : leftovers_) {
    SendAll(client, leftover);
    // Bytes still queued to send are bytes the client has not acknowledged.
    int queued = 0;
    // A failing ioctl also ends the wait, so a connection that is already gone cannot hold it.
    Eventually([&] { return ioctl(client, SIOCOUTQ, &queued) != 0 || queued == 0; });
  }
  leftovers_.clear();
}

bool TestHttpServer::Answer(int client, const ScriptedReply& reply) {
  if (reply.generated) {
    return AnswerGenerated(client, reply);
  }
  std::string bytes = ReplyBytes(reply);
  if (reply.end == BodyEnd::Hold) {
    // Head length plus sentBytes: with body "0123456789" and sentBytes 4, the head and "0123" go
    // now and "456789" once resume is ready.
    const std::size_t held = bytes.size() - reply.body.size() + reply.sentBytes;
    if (!Wait(reply.delay) || !SendAll(client, std::string_view(bytes).substr(0, held)) ||
        !WaitFor(reply.resume)) {
      // Each early return still decrements active_ so the count stays balanced.
      --active_;
      return false;
    }
    bytes.erase(0, held);
  } else if (!Wait(reply.delay)) {
    --active_;
    return false;
  }
  if (reply.end == BodyEnd::Whole || reply.end == BodyEnd::Hold) {
    // The request stops counting before its last byte leaves, so a client
    // that has the whole answer can never be counted together with it.
    bool sent = SendAll(client, std::string_view(bytes).substr(0, bytes.size() - 1));
    --active_;
    return SendAll(client, std::string_view(bytes).substr(bytes.size() - 1)) && sent;
  }
  SendAll(client, bytes);
  if (reply.end == BodyEnd::Stall) {
    WaitForClientToLeave(client);
  } else if (reply.end == BodyEnd::Reset) {
    const linger abort{1, 0};
    // A zero linger time makes the coming close send a reset instead of an orderly end.
    setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  --active_;
  // The connection always ends after a body cut short.
  return false;
}

int TestHttpServer::OpenConnections() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(clients_.size());
}

void TestHttpServer::CloseIdleConnections() {
  std::lock_guard lock(mutex_);
  for (const int client : idle_) {
    // recv in those threads then sees the end, ReadMore fails and Serve closes the connection.
    shutdown(client, SHUT_RDWR);
  }
}

std::vector<std::uint64_t> TestHttpServer::WaitForGeneratedReplies(std::size_t count) {
  std::unique_lock lock(mutex_);
  // Returns every tally recorded so far, which may be more than count.
  generatedEnded_.wait(lock, [&] { return generatedBodyBytes_.size() >= count; });
  return generatedBodyBytes_;
}

bool TestHttpServer::AnswerGenerated(int client, const ScriptedReply& reply) {
  std::uint64_t sent = 0;
  // A delay cut short by stopping or a failed head leaves sent at 0 for this reply.
  if (Wait(reply.delay) && SendAll(client, ReplyBytes(reply))) {
    sent = SendGenerated(client, *reply.generated, reply.chunked);
  }
  --active_;
  std::lock_guard lock(mutex_);
  generatedBodyBytes_.push_back(sent);
  generatedEnded_.notify_all();
  // Always false: with no length or a generated stream, the connection is not reused.
  return false;
}

std::uint64_t TestHttpServer::SendGenerated(int client, const GeneratedBody& body, bool chunked) {
  using Clock = std::chrono::steady_clock;
  constexpr std::uint64_t kPiece = 64 * 1024;
  static const std::string piece(kPiece, 'x');
  const Clock::time_point start = Clock::now();
  std::uint64_t sent = 0;
  // An endless body (0 bytes) is sent until a send fails or the server stops.
  while (!stopping_ && (body.bytes == 0 || sent < body.bytes)) {
    // Without a rate, due is a whole piece ahead, so each turn sends up to 64 KiB as fast as the
    // client takes it.
    std::uint64_t due = sent + kPiece;
    if (body.bytesPerSecond > 0) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
      // Due bytes grow with time: at 1000 bytes per second and 250000 µs elapsed, due is 250.
      due = static_cast<std::uint64_t>(elapsed.count()) * body.bytesPerSecond / 1'000'000;
    }
    if (body.bytes > 0) {
      due = std::min(due, body.bytes);
    }
    // This branch is only reached with a rate set, since without one due is always past sent, so
    // the division below never divides by zero.
    if (due <= sent) {
      // Until the next byte is due.
      const auto next =
          start + std::chrono::microseconds((sent + 1) * 1'000'000 / body.bytesPerSecond);
      Wait(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()));
      continue;
    }
    const std::string_view part = std::string_view(piece).substr(0, std::min(due - sent, kPiece));
    if (!SendAll(client, chunked ? std::string_view(Chunk(part)) : part)) {
      return sent;
    }
    sent += part.size();
  }
  if (chunked && body.bytes > 0) {
    // Only a finite body gets the zero-size last chunk.
    SendAll(client, "0\r\n\r\n");
  }
  return sent;
}

bool TestHttpServer::Wait(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so a full sleep gives true and an interrupted one
  // false; a zero duration returns at once.
  return !stopped_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

bool TestHttpServer::WaitFor(const std::shared_future<void>& resume) {
  while (!stopping_) {
    // The future cannot be woken by the destructor, so it is polled every 50 ms to notice
    // stopping_.
    if (resume.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) {
      return true;
    }
  }
  return false;
}

void TestHttpServer::WaitForClientToLeave(int client) {
  while (!stopping_) {
    pollfd watch{client, POLLIN, 0};
    if (poll(&watch, 1, 50) > 0) {
      char byte;
      // Bytes the client still sends are read and dropped; only its end or an error returns.
      if (recv(client, &byte, 1, 0) <= 0) {
        return;
      }
    }
  }
}

}  // namespace vexa::testing_support
