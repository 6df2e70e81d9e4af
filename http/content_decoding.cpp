/*
 * Switches on libcurl's decoding of every content coding it supports.
 */
#include "http/content_decoding.h"

namespace vexa {

void DecodeUnaskedCodings(CURL* handle) { curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""); }

}  // namespace vexa
