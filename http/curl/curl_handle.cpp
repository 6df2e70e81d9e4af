/*
 * Builds libcurl header lists from text lines, and reads a handle's last response status.
 */
#include "http/curl/curl_handle.h"

namespace vexa {

CurlList MakeCurlList(const TextList& lines) {
  CurlList list;
  for (const Text& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) {
      return {};
    }
    // The appended list keeps the old nodes, so ownership moves to `longer` without freeing them.
    static_cast<void>(list.release());
    list.reset(longer);
  }
  return list;
}

long ResponseStatus(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace vexa
