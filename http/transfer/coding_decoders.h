// The decoders of each content coding, behind ContentDecoder. Internal to
// the HTTP client.
#pragma once

#include <cstddef>
#include <memory>

#include "http/transfer/content_decoding.h"

namespace vexa {

// Each null when memory ran out.
std::unique_ptr<ContentDecoder> MakeGzipDecoder();
std::unique_ptr<ContentDecoder> MakeDeflateDecoder();
std::unique_ptr<ContentDecoder> MakeZstdDecoder();
std::unique_ptr<ContentDecoder> MakeBrotliDecoder();

// How many decoded bytes a decoder hands to its sink at a time at most.
inline constexpr std::size_t kDecodedPiece = 64 * 1024;

}  // namespace vexa
