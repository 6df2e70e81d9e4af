#include "tests/support/compressed_body.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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

// One zstd frame of the pieces that `next` gives until it gives an empty
// one, streamed without a known size, so that the frame keeps the window of
// 2^`windowLog` bytes asked for.
std::string ZstdFrame(const std::function<std::string_view()>& next, int windowLog) {
  const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(),
                                                                     ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog);
  std::string frame;
  std::string out(ZSTD_CStreamOutSize(), '\0');
  for (bool ended = false; !ended;) {
    const std::string_view piece = next();
    const ZSTD_EndDirective directive = piece.empty() ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    std::size_t left = 0;
    do {
      ZSTD_outBuffer to{out.data(), out.size(), 0};
      left = ZSTD_compressStream2(context.get(), &to, &in, directive);
      if (ZSTD_isError(left)) {
        throw std::runtime_error("zstd compression failed");
      }
      frame.append(out, 0, to.pos);
    } while (in.pos < in.size || (piece.empty() && left != 0));
    ended = piece.empty();
  }
  return frame;
}

}  // namespace

std::string Gzipped(std::string_view bytes) {
  return Compressed(bytes, kZlibWindowBits + kGzipWrapper);
}

std::string Deflated(std::string_view bytes) { return Compressed(bytes, kZlibWindowBits); }

std::string RawDeflated(std::string_view bytes) { return Compressed(bytes, -kZlibWindowBits); }

std::string ZstdCompressed(std::string_view bytes, int windowLog) {
  bool given = false;
  return ZstdFrame(
      [&] {
        const std::string_view piece = given ? std::string_view() : bytes;
        given = true;
        return piece;
      },
      windowLog);
}

std::string ZstdZeros(std::uint64_t count) {
  const std::string zeros(1024 * 1024, '\0');
  std::uint64_t given = 0;
  return ZstdFrame(
      [&] {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), count - given));
        given += size;
        return std::string_view(zeros.data(), size);
      },
      kZstdDefaultWindowLog);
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
