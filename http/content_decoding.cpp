#include "http/content_decoding.h"

namespace vexa {

CurlList DecodeUnaskedCodings(CURL* handle) {
  // libcurl decodes only when told which codings to accept, and then names
  // them in an Accept-Encoding line; a header with nothing after its colon
  // removes that line again and leaves the decoding on.
  CurlList headers = MakeCurlList({"Accept-Encoding:"});
  if (headers) {
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  }
  return headers;
}

}  // namespace vexa
