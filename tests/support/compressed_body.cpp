#include "tests/support/compressed_body.h"

#include <zlib.h>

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

}  // namespace vexa::testing_support
