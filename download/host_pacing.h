// What the hosts of one download run have asked of it by saying they are
// overloaded: no new row before a time, and fewer rows at once.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "download/retry_policy.h"

namespace vexa {

// Not thread-safe: the run's lock guards it.
class HostPacing {
 public:
  // A row of `host` has begun, or ended; Ended says whether the host's rows
  // are held to fewer places, so that a starter waiting for one is woken.
  void Began(const std::string& host);
  bool Ended(const std::string& host);

  // No new row of `host` begins before `until`.
  void Hold(const std::string& host, RetryClock::time_point until);
  // From now on, at most as many rows of `host` run at once as run now,
  // and at least one.
  void Shrink(const std::string& host);

  // Whether a new row of `host` may begin at `now`.
  bool MayBegin(const std::string& host, RetryClock::time_point now) const;
  // The earliest hold still to end after `now`.
  std::optional<RetryClock::time_point> NextHoldEnd(RetryClock::time_point now) const;

 private:
  struct Host {
    RetryClock::time_point heldUntil;
    int running = 0;
    std::optional<int> mostRunning;
  };
  std::map<std::string, Host> hosts_;
};

}  // namespace vexa
