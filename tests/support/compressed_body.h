// Bodies in the content codings that servers send, for the download tests.
#pragma once

#include <string>
#include <string_view>

namespace vexa::testing_support {

// `bytes` as a body of "Content-Encoding: gzip".
std::string Gzipped(std::string_view bytes);

// `bytes` as a body of "Content-Encoding: deflate" (the zlib format).
std::string Deflated(std::string_view bytes);

}  // namespace vexa::testing_support
