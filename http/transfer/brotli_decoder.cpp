// br, through brotli's decoder.
#include <brotli/decode.h>

#include <array>
#include <cstdint>

#include "http/transfer/coding_decoders.h"

namespace vexa {
namespace {

// Runs one brotli decoder state over one body. Decode pushes each chunk of coded bytes through it
// and hands the output to the sink in pieces of at most kDecodedPiece bytes. Once the stream ends,
// ended_ stays true.
class BrotliDecoder final : public ContentDecoder {
 public:
  // The null allocator arguments select brotli's own allocation. A null state means creation
  // failed, which Started reports.
  BrotliDecoder() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  // Copying is deleted because two copies would destroy the same state twice.
  BrotliDecoder(const BrotliDecoder&) = delete;
  BrotliDecoder& operator=(const BrotliDecoder&) = delete;
  ~BrotliDecoder() override { BrotliDecoderDestroyInstance(state_); }

  // False when memory ran out.
  bool Started() const { return state_ != nullptr; }

  bool Decode(std::span<const unsigned char> coded, const DecodedSink& sink) override {
    if (ended_) {
      // Nothing may follow the stream's end.
      return coded.empty();
    }
    // Brotli advances left and next as it consumes input, so each round of the loop resumes where
    // the last one stopped.
    std::size_t left = coded.size();
    const std::uint8_t* next = coded.data();
    for (;;) {
      // The output piece is reused every round, and room shrinks by what brotli writes. For
      // example, 1000 bytes of room left gives 65536 - 1000 = 64536 bytes produced.
      std::size_t room = piece_.size();
      std::uint8_t* out = piece_.data();
      const BrotliDecoderResult result =
          BrotliDecoderDecompressStream(state_, &left, &next, &room, &out, nullptr);
      const std::size_t produced = piece_.size() - room;
      if (produced > 0 && !sink({piece_.data(), produced})) {
        return false;
      }
      switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
          ended_ = true;
          // Bytes left over past the stream's end make the call fail.
          return left == 0;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
          return true;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
          // The piece filled before the input was used up, so the loop drains more output.
          break;
        default:
          return false;
      }
    }
  }

  bool Ended() const override { return ended_; }

 private:
  BrotliDecoderState* const state_;
  bool ended_ = false;
  std::array<unsigned char, kDecodedPiece> piece_{};
};

}  // namespace

std::unique_ptr<ContentDecoder> MakeBrotliDecoder() {
  auto decoder = std::make_unique<BrotliDecoder>();
  // Null when the decoder state could not be created.
  return decoder->Started() ? std::move(decoder) : nullptr;
}

}  // namespace vexa
