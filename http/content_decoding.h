// Decoding the content codings of answers that never asked for one.
// Internal to the HTTP client.
#pragma once

#include <curl/curl.h>

#include "http/curl_handle.h"

namespace vexa {

// Has libcurl decode every content coding it was built with (gzip and
// deflate, and br or zstd when present) in the answers to `handle`'s
// requests, while the requests still ask for none: servers compress pictures
// unasked, and the bytes to check and save are the picture's, not the
// coding's. An answer in a coding that libcurl cannot decode, or whose coded
// bytes are broken, ends its transfer with an error. The returned list of
// request headers is the handle's from now on and must outlive its
// transfers; empty, with nothing set, when memory ran out.
CurlList DecodeUnaskedCodings(CURL* handle);

}  // namespace vexa
