#include "tests/support/compressed_body.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vexa::testing_support {
namespace {

// zlib's window bits for the zlib wrapper, and what selects gzip's instead.
constexpr int kZlibWindowBits = 15;
constexpr int kGzipWrapper = 16;

// `bytes` compressed whole by zlib with the wrapper that `windowBits` selects.
std::string Compressed(std::string_view bytes, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw std::runtime_error("deflate did not finish");
  }
  return out;
}

}  // namespace

std::string Gzipped(std::string_view bytes) {
  return Compressed(bytes, kZlibWindowBits + kGzipWrapper);
}

std::string Deflated(std::string_view bytes) { return Compressed(bytes, kZlibWindowBits); }

std::string RawDeflated(std::string_view bytes) { return Compressed(bytes, -kZlibWindowBits); }

std::string ZstdCompressed(std::string_view bytes, int windowLog) {
  const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(),
                                                                     ZSTD_freeCCtx);
  // Streamed without a known size, so that the frame keeps the window asked for.
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog);
  std::string out(ZSTD_compressBound(bytes.size()) + ZSTD_CStreamOutSize(), '\0');
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  ZSTD_outBuffer to{out.data(), out.size(), 0};
  std::size_t left = ZSTD_compressStream2(context.get(), &to, &in, ZSTD_e_continue);
  while (!ZSTD_isError(left) &&
         (left = ZSTD_compressStream2(context.get(), &to, &in, ZSTD_e_end)) != 0) {
  }
  if (ZSTD_isError(left)) {
    throw std::runtime_error("zstd compression failed");
  }
  out.resize(to.pos);
  return out;
}

std::string ZstdZeros(std::uint64_t count) {
  constexpr std::uint32_t kBlock = 128 * 1024;  // the largest block
  // The magic number, a descriptor without size, checksum or dictionary,
  // and a window of 2^17 bytes, one block.
  std::string frame("\x28\xB5\x2F\xFD\x00\x38", 6);
  do {
    const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kBlock));
    count -= size;
    // The last-block bit, the type of a block of one repeated byte, its
    // size; then the byte.
    const std::uint32_t head = (count == 0 ? 1U : 0U) | (1U << 1) | (size << 3);
    for (int byte = 0; byte < 3; ++byte) {
      frame += static_cast<char>(head >> (8 * byte));
    }
    frame += '\0';
  } while (count > 0);
  return frame;
}

std::string ZstdSkippableFrame(std::size_t size) {
  constexpr std::uint32_t kSkippableMagic = 0x184D2A50;
  constexpr std::size_t kHead = 8;  // the magic number and the length, little-endian
  if (size < kHead) {
    throw std::invalid_argument("a skippable frame has at least its head");
  }
  std::string frame(size, '\0');
  const auto length = static_cast<std::uint32_t>(size - kHead);
  for (int byte = 0; byte < 4; ++byte) {
    frame[byte] = static_cast<char>(kSkippableMagic >> (8 * byte));
    frame[4 + byte] = static_cast<char>(length >> (8 * byte));
  }
  return frame;
}

std::string BrotliCompressed(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  std::string out(size, '\0');
  if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            &size, reinterpret_cast<std::uint8_t*>(out.data())) == BROTLI_FALSE) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace vexa::testing_support
