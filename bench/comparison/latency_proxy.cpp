// A TCP relay on 127.0.0.1 that makes loopback look like a distant host:
// each accepted connection is relayed to a target port on 127.0.0.1, its
// bytes untouched (TLS passes through as it is), but late by a round trip.
//  - A connection carries data one round trip after it was accepted, as a
//    TCP handshake would let it.
//  - Every chunk, either way, arrives half a round trip after it left, in
//    order.
//  - With --slow-start the answers (target to client) are paced as TCP slow
//    start paces them without loss: 10 segments of 1460 bytes in the first
//    round trip, and each round may send what the round before it had
//    acknowledged on top of its own window, so a full window doubles.
// One thread, one epoll loop, one timer for the earliest due chunk.
//
//   latency_proxy --rtt-ms N --listen-port P --target-port T [--slow-start]
//                 [--count-file PATH]
//
// It prints "listening PORT" once ready. The count file, rewritten at every
// accepted connection and at exit, reads "accepted=N late_max_us=U
// late_mean_us=M chunks=C chunks_late_over_5ms=L": how late, at the most and
// on average, a chunk went out after its due time, the relay's own error,
// and how many of the chunks it sent were more than 5 ms late.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Nanos = std::int64_t;

constexpr Nanos kNanosPerMs = 1'000'000;
// What one read takes from a socket.
constexpr std::size_t kReadBytes = 64 * 1024;
// A direction stops reading while this much waits in it: a bound on the
// relay's memory that a fast sender cannot push past.
constexpr std::size_t kMostQueuedBytes = 16 * 1024 * 1024;
// The first slow-start window: 10 segments of 1460 bytes.
constexpr std::size_t kInitialWindowBytes = 10 * 1460;
constexpr int kMostEvents = 256;
// A chunk this late is counted apart: how rare such stalls are tells whether
// a run's round trips were the ones asked for.
constexpr Nanos kVeryLate = 5 * kNanosPerMs;

Nanos Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Nanos>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Settings {
  Nanos rtt = 0;
  bool slowStart = false;
  int listenPort = 0;
  int targetPort = 0;
  std::string countFile;
};

bool ReadSettings(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--slow-start") {
      settings.slowStart = true;
      continue;
    }
    if (i + 1 == argc) {
      return false;
    }
    const char* value = argv[++i];
    if (name == "--rtt-ms") {
      settings.rtt = static_cast<Nanos>(std::atof(value) * kNanosPerMs);
    } else if (name == "--listen-port") {
      settings.listenPort = std::atoi(value);
    } else if (name == "--target-port") {
      settings.targetPort = std::atoi(value);
    } else if (name == "--count-file") {
      settings.countFile = value;
    } else {
      return false;
    }
  }
  return settings.rtt >= 0 && settings.targetPort > 0;
}

struct Chunk {
  Nanos due = 0;
  std::string bytes;
  std::size_t sent = 0;
};

// The sender's side of TCP slow start without loss: how much may leave in
// each round trip.
class SlowStart {
 public:
  explicit SlowStart(Nanos rtt) : rtt_(rtt) {}

  // Cuts `bytes` that are ready at `ready` into the pieces that leave
  // together, each with the time it leaves.
  template <typename Emit>
  void Pace(Nanos ready, std::string bytes, Emit emit) {
    Nanos at = ready;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
      if (!started_ || at >= roundStart_ + rtt_) {
        // The last round's bytes are acknowledged: each one widens the window.
        window_ += started_ ? sentInRound_ : 0;
        started_ = true;
        roundStart_ = at;
        sentInRound_ = 0;
      }
      const std::size_t room = window_ - sentInRound_;
      if (room == 0) {
        at = roundStart_ + rtt_;
        continue;
      }
      const std::size_t take = std::min(room, bytes.size() - offset);
      emit(at, bytes.substr(offset, take));
      sentInRound_ += take;
      offset += take;
    }
  }

 private:
  const Nanos rtt_;
  bool started_ = false;
  Nanos roundStart_ = 0;
  std::size_t window_ = kInitialWindowBytes;
  std::size_t sentInRound_ = 0;
};

// One way of a relayed connection: what was read from `from` and waits to be
// written to `to`.
struct Direction {
  int from = -1;
  int to = -1;
  std::deque<Chunk> waiting;
  std::size_t waitingBytes = 0;
  bool readEnded = false;   // `from` will send no more
  bool writeShut = false;   // `to` was told so
  std::unique_ptr<SlowStart> pacing;

  bool Done() const { return writeShut; }
};

struct Connection {
  std::uint64_t id = 0;
  Nanos open = 0;  // when its handshake's round trip is over
  Direction up;    // client to target
  Direction down;  // target to client
  bool broken = false;
};

// A due time of a chunk of a direction, for the timer.
struct Due {
  Nanos at;
  std::uint64_t connection;
  bool down;
  bool operator>(const Due& other) const { return at > other.at; }
};

class Relay {
 public:
  explicit Relay(const Settings& settings) : settings_(settings) {}

  bool Start() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    signals_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(settings_.listenPort);
    if (epoll_ < 0 || timer_ < 0 || signals_ < 0 || listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4096) != 0) {
      std::perror("latency_proxy");
      return false;
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    for (const int fd : {listener_, timer_, signals_}) {
      Watch(fd, EPOLLIN, EPOLL_CTL_ADD);
    }
    WriteCounts();
    std::printf("listening %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    return true;
  }

  void Run() {
    epoll_event events[kMostEvents];
    while (!stopping_) {
      const int count = epoll_wait(epoll_, events, kMostEvents, -1);
      if (count < 0 && errno != EINTR) {
        std::perror("epoll_wait");
        break;
      }
      for (int i = 0; i < count; ++i) {
        Handle(events[i].data.fd, events[i].events);
      }
      SendDue();
      Sweep();
      ArmTimer();
    }
    WriteCounts();
    std::printf("%s\n", CountsLine().c_str());
  }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  void Watch(int fd, std::uint32_t events, int operation) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(epoll_, operation, fd, &event);
  }

  void Handle(int fd, std::uint32_t events) {
    if (fd == listener_) {
      Accept();
      return;
    }
    if (fd == timer_) {
      std::uint64_t expirations = 0;
      (void)!read(timer_, &expirations, sizeof expirations);
      return;
    }
    if (fd == signals_) {
      stopping_ = true;
      return;
    }
    const auto owner = owners_.find(fd);
    if (owner == owners_.end()) {
      return;
    }
    Connection& connection = *connections_.at(owner->second);
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
      Read(connection, fd == connection.up.from ? connection.up : connection.down);
    }
    if (events & EPOLLOUT) {
      Write(connection, fd == connection.up.to ? connection.up : connection.down);
    }
  }

  void Accept() {
    for (;;) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) {
        return;
      }
      const int target = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address = Loopback(settings_.targetPort);
      if (target < 0 || (connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                         errno != EINPROGRESS)) {
        close(client);
        if (target >= 0) {
          close(target);
        }
        continue;
      }
      const int yes = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      setsockopt(target, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      auto connection = std::make_unique<Connection>();
      connection->id = ++accepted_;
      connection->open = Now() + settings_.rtt;
      connection->up.from = client;
      connection->up.to = target;
      connection->down.from = target;
      connection->down.to = client;
      if (settings_.slowStart) {
        connection->down.pacing = std::make_unique<SlowStart>(settings_.rtt);
      }
      owners_[client] = connection->id;
      owners_[target] = connection->id;
      Watch(client, EPOLLIN, EPOLL_CTL_ADD);
      Watch(target, EPOLLIN, EPOLL_CTL_ADD);
      interest_[client] = EPOLLIN;
      interest_[target] = EPOLLIN;
      connections_[connection->id] = std::move(connection);
      WriteCounts();
    }
  }

  void Read(Connection& connection, Direction& direction) {
    if (direction.readEnded) {
      return;
    }
    std::string bytes(kReadBytes, '\0');
    const ssize_t got = read(direction.from, bytes.data(), bytes.size());
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    }
    if (got < 0) {
      connection.broken = true;
      return;
    }
    const Nanos now = Now();
    const bool down = &direction == &connection.down;
    if (got == 0) {
      direction.readEnded = true;
      // The end travels after the last bytes, as a FIN would.
      Queue(connection, direction, down, Arrival(connection, direction, down, now), {});
    } else {
      bytes.resize(static_cast<std::size_t>(got));
      if (direction.pacing) {
        direction.pacing->Pace(now, std::move(bytes), [&](Nanos leaves, std::string piece) {
          Queue(connection, direction, down, leaves + settings_.rtt / 2, std::move(piece));
        });
      } else {
        Queue(connection, direction, down, Arrival(connection, direction, down, now),
              std::move(bytes));
      }
    }
    RefreshInterest(direction.from);
  }

  // When bytes that left at `now` arrive: half a round trip later, and not
  // before the handshake would let the client send.
  Nanos Arrival(const Connection& connection, const Direction& direction, bool down,
                Nanos now) const {
    const Nanos leaves = down ? now : std::max(now, connection.open);
    Nanos at = leaves + settings_.rtt / 2;
    if (!direction.waiting.empty()) {
      at = std::max(at, direction.waiting.back().due);
    }
    return at;
  }

  void Queue(Connection& connection, Direction& direction, bool down, Nanos due,
             std::string bytes) {
    if (!direction.waiting.empty()) {
      due = std::max(due, direction.waiting.back().due);
    }
    direction.waitingBytes += bytes.size();
    direction.waiting.push_back({due, std::move(bytes), 0});
    dues_.push({due, connection.id, down});
  }

  void RefreshInterest(int fd) {
    const auto owner = owners_.find(fd);
    if (owner == owners_.end()) {
      return;
    }
    const Connection& connection = *connections_.at(owner->second);
    const Direction& source = fd == connection.up.from ? connection.up : connection.down;
    const Direction& sink = fd == connection.up.to ? connection.up : connection.down;
    std::uint32_t events = 0;
    if (!source.readEnded && source.waitingBytes < kMostQueuedBytes) {
      events |= EPOLLIN;
    }
    if (!sink.waiting.empty() && sink.waiting.front().due <= Now()) {
      events |= EPOLLOUT;  // a due chunk that the socket did not take whole
    }
    // A socket of no interest leaves the set: a closed peer's hang-up would
    // otherwise wake the loop over and over while its last bytes wait.
    const auto watched = interest_.find(fd);
    if (events == 0) {
      if (watched != interest_.end()) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        interest_.erase(watched);
      }
    } else if (watched == interest_.end()) {
      Watch(fd, events, EPOLL_CTL_ADD);
      interest_[fd] = events;
    } else if (watched->second != events) {
      Watch(fd, events, EPOLL_CTL_MOD);
      watched->second = events;
    }
  }

  void Write(Connection& connection, Direction& direction) {
    const Nanos now = Now();
    while (!direction.waiting.empty() && direction.waiting.front().due <= now) {
      Chunk& chunk = direction.waiting.front();
      if (chunk.sent == 0) {
        lateMost_ = std::max(lateMost_, now - chunk.due);
        lateSum_ += now - chunk.due;
        ++chunksSent_;
        chunksVeryLate_ += now - chunk.due > kVeryLate ? 1 : 0;
      }
      if (chunk.bytes.empty()) {
        shutdown(direction.to, SHUT_WR);
        direction.writeShut = true;
        direction.waiting.pop_front();
        continue;
      }
      const ssize_t put = send(direction.to, chunk.bytes.data() + chunk.sent,
                               chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
      if (put < 0) {
        if (errno != EAGAIN && errno != EINTR) {
          connection.broken = true;
        }
        break;
      }
      chunk.sent += static_cast<std::size_t>(put);
      direction.waitingBytes -= static_cast<std::size_t>(put);
      if (chunk.sent < chunk.bytes.size()) {
        break;
      }
      direction.waiting.pop_front();
    }
    RefreshInterest(direction.to);
    RefreshInterest(direction.from);
  }

  void SendDue() {
    const Nanos now = Now();
    while (!dues_.empty() && dues_.top().at <= now) {
      const Due due = dues_.top();
      dues_.pop();
      const auto found = connections_.find(due.connection);
      if (found != connections_.end()) {
        Connection& connection = *found->second;
        Write(connection, due.down ? connection.down : connection.up);
      }
    }
  }

  // Closes connections that are over: broken, or both ways ended.
  void Sweep() {
    for (auto it = connections_.begin(); it != connections_.end();) {
      Connection& connection = *it->second;
      if (connection.broken || (connection.up.Done() && connection.down.Done())) {
        for (const int fd : {connection.up.from, connection.up.to}) {
          if (connection.broken) {
            // Passes a reset on rather than a clean end.
            linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
          }
          owners_.erase(fd);
          interest_.erase(fd);
          close(fd);
        }
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void ArmTimer() {
    itimerspec spec{};
    if (!dues_.empty()) {
      const Nanos at = std::max<Nanos>(dues_.top().at, 1);
      spec.it_value.tv_sec = at / 1'000'000'000;
      spec.it_value.tv_nsec = at % 1'000'000'000;
    }
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr);
  }

  std::string CountsLine() const {
    const Nanos lateMean = chunksSent_ == 0 ? 0 : lateSum_ / static_cast<Nanos>(chunksSent_);
    return "accepted=" + std::to_string(accepted_) + " late_max_us=" +
           std::to_string(lateMost_ / 1000) + " late_mean_us=" + std::to_string(lateMean / 1000) +
           " chunks=" + std::to_string(chunksSent_) +
           " chunks_late_over_5ms=" + std::to_string(chunksVeryLate_);
  }

  void WriteCounts() const {
    if (settings_.countFile.empty()) {
      return;
    }
    const std::string text = CountsLine() + "\n";
    const std::string temporary = settings_.countFile + ".new";
    if (FILE* file = std::fopen(temporary.c_str(), "w")) {
      std::fputs(text.c_str(), file);
      std::fclose(file);
      std::rename(temporary.c_str(), settings_.countFile.c_str());
    }
  }

  const Settings settings_;
  int epoll_ = -1;
  int timer_ = -1;
  int signals_ = -1;
  int listener_ = -1;
  bool stopping_ = false;
  std::uint64_t accepted_ = 0;
  Nanos lateMost_ = 0;
  Nanos lateSum_ = 0;
  std::uint64_t chunksSent_ = 0;
  std::uint64_t chunksVeryLate_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::unordered_map<int, std::uint64_t> owners_;
  // The events each connection socket is in the epoll set for.
  std::unordered_map<int, std::uint32_t> interest_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> dues_;
};

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ReadSettings(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: latency_proxy --rtt-ms N --listen-port P --target-port T "
                 "[--slow-start] [--count-file PATH]\n");
    return 2;
  }
  Relay relay(settings);
  if (!relay.Start()) {
    return 1;
  }
  relay.Run();
  return 0;
}
