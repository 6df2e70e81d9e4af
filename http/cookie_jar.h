// A transfer's copy of the process-wide cookie store, for requests that bring
// no cookies of their own. The copy lives in the transfer's handle, so
// libcurl's domain, path and expiry rules apply; it holds only the cookies
// that could go to the hosts the transfer asks, so cookies of other hosts
// cost it nothing. What each answer sets or deletes goes back to the store as
// soon as the answer's head has arrived, so the last answer to set a cookie
// wins, and cookies the transfer was merely given never undo newer ones.
#pragma once

#include <curl/curl.h>

#include <set>
#include <string_view>

#include "text/text.h"

namespace vexa {

class CookieJarCopy {
 public:
  // Switches the handle's cookie engine on, with no cookies yet.
  explicit CookieJarCopy(CURL* handle);

  // Gives the handle the store's cookies that could go to `host`, once per
  // host; before each request of the transfer, redirected ones included.
  void TakeCookiesFor(std::string_view host);

  // Takes every response header line; the empty line that ends a head folds
  // back what that answer changed.
  void SeeHeaderLine(std::string_view line);

  // Folds back what changed since the last fold; for the end of the transfer.
  // Only an answer that sets cookies changes them, so without one since the
  // last fold there is nothing to do.
  void FoldBack();

 private:
  CURL* handle_;
  TextList held_;          // what the handle held after the last fold, and was given since
  std::set<Text> hosts_;   // those whose cookies it was given
  bool setSince_ = false;  // a Set-Cookie line arrived since the last fold
};

}  // namespace vexa
