// zstd, through libzstd.
#include <zstd.h>

#include <array>

#include "http/transfer/coding_decoders.h"

namespace vexa {
namespace {

class ZstdDecoder final : public ContentDecoder {
 public:
  ZstdDecoder() : stream_(ZSTD_createDStream()) {}
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

  // False when memory ran out.
  bool Start() {
    return stream_ != nullptr &&
           !ZSTD_isError(ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, kMostZstdWindowLog));
  }

  bool Decode(std::span<const unsigned char> coded, const DecodedSink& sink) override {
    ZSTD_inBuffer in{coded.data(), coded.size(), 0};
    bool moreToHand = false;
    while (in.pos < in.size || moreToHand) {
      ZSTD_outBuffer out{piece_.data(), piece_.size(), 0};
      // 0 once a frame is decoded and handed out whole; bytes after it
      // begin another frame, as the format allows, or are refused.
      const std::size_t result = ZSTD_decompressStream(stream_, &out, &in);
      if (ZSTD_isError(result)) {
        return false;
      }
      ended_ = result == 0;
      if (out.pos > 0 && !sink({piece_.data(), out.pos})) {
        return false;
      }
      // A full piece may leave more to hand out without more input.
      moreToHand = !ended_ && out.pos == out.size;
    }
    return true;
  }

  bool Ended() const override { return ended_; }

 private:
  ZSTD_DStream* const stream_;
  bool ended_ = false;
  std::array<unsigned char, kDecodedPiece> piece_{};
};

}  // namespace

std::unique_ptr<ContentDecoder> MakeZstdDecoder() {
  auto decoder = std::make_unique<ZstdDecoder>();
  return decoder->Start() ? std::move(decoder) : nullptr;
}

}  // namespace vexa
