// Owners of libcurl's objects. Internal to the HTTP client.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "text/text.h"

namespace vexa {

// Frees a libcurl object with the library's own `Free` routine.
template <typename T, auto Free>
struct CurlFreer {
  void operator()(T* object) const { Free(object); }
};
template <typename T, auto Free>
using CurlOwned = std::unique_ptr<T, CurlFreer<T, Free>>;

using CurlEasy = CurlOwned<CURL, curl_easy_cleanup>;
using CurlMulti = CurlOwned<CURLM, curl_multi_cleanup>;
using CurlList = CurlOwned<curl_slist, curl_slist_free_all>;

// A list holding copies of the lines; null when there are none or memory ran out.
CurlList MakeCurlList(const TextList& lines);

// Status code of the last response; 0 when none arrived.
long ResponseStatus(CURL* handle);

}  // namespace vexa
