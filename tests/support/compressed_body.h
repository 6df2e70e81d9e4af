// Bodies in the content codings that servers send, for the download tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::testing_support {

// `bytes` as a body of "Content-Encoding: gzip".
std::string Gzipped(std::string_view bytes);

// `bytes` as a body of "Content-Encoding: deflate" (the zlib format).
std::string Deflated(std::string_view bytes);

// `bytes` as raw deflate data, which some servers send as "deflate".
std::string RawDeflated(std::string_view bytes);

// zstd's window at its default level, as a power of two.
inline constexpr int kZstdDefaultWindowLog = 21;

// `bytes` as one zstd frame that asks its decoder for a window of
// 2^`windowLog` bytes.
std::string ZstdCompressed(std::string_view bytes, int windowLog = kZstdDefaultWindowLog);

// `count` zero bytes as one zstd frame of blocks that each repeat one byte:
// 4 bytes for every 128 KiB, so that the frame decodes evenly as it arrives.
std::string ZstdZeros(std::uint64_t count);

// A zstd frame of `size` bytes in all that decodes to nothing.
std::string ZstdSkippableFrame(std::size_t size);

// `bytes` as a body of "Content-Encoding: br".
std::string BrotliCompressed(std::string_view bytes);

}  // namespace vexa::testing_support
