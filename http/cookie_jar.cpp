/*
 * Keeps a transfer's libcurl cookie engine in step with the process-wide store. TakeCookiesFor
 * loads each new host's stored lines into the handle and records them in held_. FoldBack runs when
 * a head that set cookies ends and hands the store what the handle now holds, measured against
 * held_.
 */
#include "http/cookie_jar.h"

#include <ctime>
#include <utility>

#include "http/cookie_store.h"
#include "http/curl_handle.h"

namespace vexa {
namespace {

// Never destroyed: detached workers may still fold their cookies back while
// the process runs its exit handlers.
CookieStore& ProcessCookies() {
  static auto* const store = new CookieStore;
  return *store;
}

}  // namespace

CookieJarCopy::CookieJarCopy(CURL* handle) : handle_(handle) {
  curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
}

void CookieJarCopy::TakeCookiesFor(std::string_view host) {
  if (!hosts_.insert(AsciiLower(host)).second) {
    return;
  }
  for (Text& line : ProcessCookies().LinesFor(host)) {
    curl_easy_setopt(handle_, CURLOPT_COOKIELIST, line.c_str());
    held_.push_back(std::move(line));
  }
}

void CookieJarCopy::SeeHeaderLine(std::string_view line) {
  if (StartsWithIgnoringAsciiCase(line, "set-cookie:")) {
    setSince_ = true;
  } else if (line == "\r\n" || line == "\n") {
    FoldBack();
  }
}

void CookieJarCopy::FoldBack() {
  if (!setSince_) {
    return;
  }
  setSince_ = false;
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(handle_, CURLINFO_COOKIELIST, &raw) != CURLE_OK) {
    return;
  }
  TextList holding = CurlListLines(CurlList(raw));
  ProcessCookies().Fold(held_, holding, std::time(nullptr));
  // What the handle holds now is the baseline that the next fold compares against.
  held_ = std::move(holding);
}

}  // namespace vexa
