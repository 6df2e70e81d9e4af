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

CookieJarCopy::CookieJarCopy(CURL* handle) : handle_(handle), held_(ProcessCookies().Lines()) {
  curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
  for (const Text& line : held_) {
    curl_easy_setopt(handle_, CURLOPT_COOKIELIST, line.c_str());
  }
}

void CookieJarCopy::SeeHeaderLine(std::string_view line) {
  if (line == "\r\n" || line == "\n") {
    FoldBack();
  }
}

void CookieJarCopy::FoldBack() {
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(handle_, CURLINFO_COOKIELIST, &raw) != CURLE_OK) {
    return;
  }
  TextList holding = CurlListLines(CurlList(raw));
  ProcessCookies().Fold(held_, holding, std::time(nullptr));
  held_ = std::move(holding);
}

}  // namespace vexa
