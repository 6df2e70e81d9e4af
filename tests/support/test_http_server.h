// A small HTTP server on 127.0.0.1 for the network tests: it records every
// byte of each request and answers from a script.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vexa::testing_support {

// One request as it arrived.
struct RecordedRequest {
  std::string head;  // request line and header lines, each with its CR LF, and the empty line
  std::string body;
  int onConnection = 0;  // 1 for the first request on its connection, 2 for the next

  std::string Method() const;  // first word of the request line
  std::string Target() const;  // second word of the request line
  // The first header line named `name` (exact case), as it arrived without
  // its CR LF; empty without one.
  std::string HeaderLine(std::string_view name) const;
};

// How the server ends a reply's body.
enum class BodyEnd {
  Whole,  // every byte
  Close,  // close the connection after `sentBytes` bytes
  Reset,  // reset the connection after `sentBytes` bytes
  Stall,  // send `sentBytes` bytes, then nothing until the client leaves
  Hold,   // send `sentBytes` bytes (fewer than the body has), the rest once `resume` is ready
};

// A body that the server makes as it sends it, for bodies too long or too
// slow to hold: `bytes` bytes (endless when 0), at `bytesPerSecond` on
// average from the end of the head (as fast as the client reads when 0).
struct GeneratedBody {
  std::uint64_t bytes = 0;
  std::uint64_t bytesPerSecond = 0;
};

// The answer to one request.
struct ScriptedReply {
  std::string statusLine = "HTTP/1.1 200 OK";
  std::vector<std::string> headerLines;  // sent as they are, each followed by CR LF
  std::string body;
  bool announceLength = true;          // add a Content-Length line (not with `chunked`)
  bool chunked = false;                // send the body in chunks under Transfer-Encoding: chunked
  std::chrono::milliseconds delay{0};  // wait before answering
  BodyEnd end = BodyEnd::Whole;
  std::size_t sentBytes = 0;
  std::shared_future<void> resume;  // with BodyEnd::Hold
  bool close = false;               // close the connection after the reply
  // Bytes no answer covers, sent after the reply by SendLeftovers, while the
  // client keeps the connection idle; not with `close`.
  std::string leftover;
  // Sent in place of `body`, in chunks with `chunked`, else its length
  // announced when it has one and `announceLength` says so; the connection
  // closes after it.
  std::optional<GeneratedBody> generated;
};

class TestHttpServer {
 public:
  using Script = std::function<ScriptedReply(const RecordedRequest&)>;

  // Starts listening on an ephemeral port; the script runs on the server's
  // connection threads, possibly several at once.
  explicit TestHttpServer(Script script);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Origin() const;                    // "127.0.0.1:port"
  std::string Url(std::string_view path) const;  // "http://127.0.0.1:port" + path
  std::vector<RecordedRequest> Requests() const;
  // Connections accepted so far, whether or not a whole request came on them.
  int AcceptedConnections() const { return accepted_; }
  // Most requests that were being answered at the same moment.
  int MaxConcurrentRequests() const { return maxActive_; }
  // Connections open now: those whose end the server has not seen yet.
  int OpenConnections() const;
  // Closes every connection that waits for the head of its next request, as
  // a server ends the connections that its clients keep idle; a head
  // arriving at that moment is cut off.
  void CloseIdleConnections();
  // Sends the leftovers of the replies sent so far, each on its connection,
  // and returns once the client's system has acknowledged every byte of
  // them: they then wait in the client's socket.
  void SendLeftovers();
  // Waits until `count` replies with a generated body have ended, and gives
  // the body bytes that each had handed to the connection, in the order they
  // ended.
  std::vector<std::uint64_t> WaitForGeneratedReplies(std::size_t count);

 private:
  void AcceptLoop();
  void Serve(int client);
  bool Answer(int client, const ScriptedReply& reply);
  // Sends the head and the generated body; false, as the connection closes.
  bool AnswerGenerated(int client, const ScriptedReply& reply);
  // Sends the body at its pace until it ends, the client leaves or the
  // server stops; the body bytes it handed to the connection.
  std::uint64_t SendGenerated(int client, const GeneratedBody& body, bool chunked);
  // Sleeps for `duration` unless the server stops first; false when it stopped.
  bool Wait(std::chrono::milliseconds duration);
  // Waits until `resume` is ready; false when the server stopped first.
  bool WaitFor(const std::shared_future<void>& resume);
  // Waits until the client closes the connection or the server stops.
  void WaitForClientToLeave(int client);

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> active_{0};
  std::atomic<int> maxActive_{0};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::condition_variable generatedEnded_;
  std::vector<std::uint64_t> generatedBodyBytes_;
  std::vector<RecordedRequest> requests_;
  std::set<int> clients_;
  std::set<int> idle_;  // of `clients_`, those waiting for a request's head
  std::map<int, std::string> leftovers_;  // of `clients_`, the bytes SendLeftovers sends
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// How much more a generated reply can hand to the connection than its client
// meant to read, before it sees the client leave: what the two sockets hold
// (a receiving socket on loopback may grow to 32 MiB where the system allows
// it, and Debian does), and the client's last reads.
inline constexpr std::uint64_t kGeneratedOvershoot = 64 * 1024 * 1024;

// A reply with the status line and body given and nothing unusual.
ScriptedReply Reply(std::string statusLine, std::string body);

// The reply on the wire, as the server sends it.
std::string ReplyBytes(const ScriptedReply& reply);

// A 200 reply whose body, "0123456789", ends as `end` says after `sentBytes`
// bytes.
ScriptedReply EndingEarly(BodyEnd end, std::size_t sentBytes);

// A 200 reply with a generated body of `bytes` bytes (endless when 0) at
// `bytesPerSecond` (as fast as the client reads when 0).
ScriptedReply Generated(std::uint64_t bytes, std::uint64_t bytesPerSecond = 0);

// Received body bytes as a string, to compare with what a reply carried.
inline std::string BodyText(const std::vector<unsigned char>& body) {
  return {body.begin(), body.end()};
}

}  // namespace vexa::testing_support
