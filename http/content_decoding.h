// Decoding the content codings of answers that never asked for one.
// Internal to the HTTP client.
#pragma once

#include <curl/curl.h>

namespace vexa {

// libcurl decodes only when told which codings to accept, and then names
// them in an Accept-Encoding line; this request header line, with nothing
// after its colon, removes that line again and leaves the decoding on.
inline constexpr const char* kNoCodingAsked = "Accept-Encoding:";

// Has libcurl decode every content coding it was built with (gzip and
// deflate, and br or zstd when present) in the answers to `handle`'s
// requests: servers compress pictures unasked, and the bytes to check and
// save are the picture's, not the coding's. The handle's request headers
// must hold kNoCodingAsked, so that the requests still ask for none. An
// answer in a coding that libcurl cannot decode, or whose coded bytes are
// broken, ends its transfer with an error.
void DecodeUnaskedCodings(CURL* handle);

}  // namespace vexa
