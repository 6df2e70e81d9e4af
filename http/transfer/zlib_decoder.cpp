// gzip and deflate, through zlib.
#include <zlib.h>

#include <array>
#include <cstddef>
#include <vector>

#include "http/transfer/coding_decoders.h"

namespace vexa {
namespace {

// zlib's window bits for its own wrapper; negative, for raw deflate data;
// with this added, for gzip's wrapper.
constexpr int kZlibWindowBits = 15;
constexpr int kGzipWrapper = 16;

// The bytes of a zlib header, which tell it from raw deflate data.
constexpr std::size_t kZlibHeaderBytes = 2;

// Whether `header` begins a zlib stream: the deflate method, a window zlib
// allows, and the check bits.
bool IsZlibHeader(const std::vector<unsigned char>& header) {
  const unsigned method = header[0] & 0x0Fu;
  const unsigned windowLog = header[0] >> 4;
  return method == Z_DEFLATED && windowLog <= 7 && ((header[0] << 8) | header[1]) % 31 == 0;
}

class ZlibDecoder final : public ContentDecoder {
 public:
  // gzip: its members may follow one another, as its format allows. Else
  // deflate: one stream, in zlib's wrapper or raw, which its first two
  // bytes tell.
  explicit ZlibDecoder(bool gzip) : gzip_(gzip) {}
  ZlibDecoder(const ZlibDecoder&) = delete;
  ZlibDecoder& operator=(const ZlibDecoder&) = delete;
  ~ZlibDecoder() override {
    if (started_) {
      inflateEnd(&stream_);
    }
  }

  // False when memory ran out.
  bool StartGzip() { return Start(kZlibWindowBits + kGzipWrapper); }

  bool Decode(std::span<const unsigned char> coded, const DecodedSink& sink) override {
    if (started_) {
      return Inflate(coded, sink);
    }
    header_.insert(header_.end(), coded.begin(), coded.end());
    if (header_.size() < kZlibHeaderBytes) {
      return true;
    }
    const std::vector<unsigned char> held = std::move(header_);
    return Start(IsZlibHeader(held) ? kZlibWindowBits : -kZlibWindowBits) && Inflate(held, sink);
  }

  bool Ended() const override { return ended_; }

 private:
  bool Start(int windowBits) {
    started_ = inflateInit2(&stream_, windowBits) == Z_OK;
    return started_;
  }

  bool Inflate(std::span<const unsigned char> coded, const DecodedSink& sink) {
    stream_.next_in = const_cast<Bytef*>(coded.data());
    stream_.avail_in = static_cast<uInt>(coded.size());
    for (;;) {
      if (ended_) {
        // Bytes after the end are another gzip member, or garbage.
        if (stream_.avail_in == 0) {
          return true;
        }
        if (!gzip_ || inflateReset(&stream_) != Z_OK) {
          return false;
        }
        ended_ = false;
      }
      stream_.next_out = piece_.data();
      stream_.avail_out = static_cast<uInt>(piece_.size());
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = piece_.size() - stream_.avail_out;
      if (produced > 0 && !sink({piece_.data(), produced})) {
        return false;
      }
      if (result == Z_STREAM_END) {
        ended_ = true;
      } else if (result == Z_BUF_ERROR) {
        // No progress: the coded bytes so far are all used.
        return stream_.avail_in == 0;
      } else if (result != Z_OK) {
        return false;
      } else if (stream_.avail_in == 0 && stream_.avail_out != 0) {
        return true;
      }
    }
  }

  const bool gzip_;
  z_stream stream_{};
  bool started_ = false;
  bool ended_ = false;
  // The first bytes of deflate data, until they tell its wrapper.
  std::vector<unsigned char> header_;
  std::array<unsigned char, kDecodedPiece> piece_{};
};

}  // namespace

std::unique_ptr<ContentDecoder> MakeGzipDecoder() {
  auto decoder = std::make_unique<ZlibDecoder>(/*gzip=*/true);
  return decoder->StartGzip() ? std::move(decoder) : nullptr;
}

std::unique_ptr<ContentDecoder> MakeDeflateDecoder() {
  return std::make_unique<ZlibDecoder>(/*gzip=*/false);
}

}  // namespace vexa
