// A transfer's copy of the process-wide cookie store, for requests that bring
// no cookies of their own. The copy lives in the transfer's handle, so
// libcurl's domain, path and expiry rules apply; what each answer sets or
// deletes goes back to the store as soon as the answer's head has arrived,
// so the last answer to set a cookie wins, and cookies the transfer was
// merely given never undo newer ones.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "text/text.h"

namespace vexa {

class CookieJarCopy {
 public:
  // Switches the handle's cookie engine on and gives it the store's cookies.
  explicit CookieJarCopy(CURL* handle);

  // Takes every response header line; the empty line that ends a head folds
  // back what that answer changed.
  void SeeHeaderLine(std::string_view line);

  // Folds back what changed since the last fold; for the end of the transfer.
  void FoldBack();

 private:
  CURL* handle_;
  TextList held_;  // what the handle held after the last fold
};

}  // namespace vexa
