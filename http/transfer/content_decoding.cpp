#include "http/transfer/content_decoding.h"

#include <new>
#include <string>
#include <vector>

#include "http/transfer/coding_decoders.h"
#include "text/text.h"

namespace vexa {
namespace {

// The body as it arrived: no coding.
class IdentityDecoder final : public ContentDecoder {
 public:
  bool Decode(std::span<const unsigned char> coded, const DecodedSink& sink) override {
    return coded.empty() || sink(coded);
  }
  bool Ended() const override { return true; }
};

// The codings a Content-Encoding value names, lower case and without
// blanks, those of no effect (identity, empty items) left out.
std::vector<Text> NamedCodings(std::string_view value) {
  std::vector<Text> codings;
  for (const Text& item : SplitText(value, ",")) {
    Text name;
    for (const char byte : item) {
      if (byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n') {
        name += AsciiLowerByte(byte);
      }
    }
    if (!name.empty() && name != "identity") {
      codings.push_back(std::move(name));
    }
  }
  return codings;
}

}  // namespace

std::unique_ptr<ContentDecoder> MakeContentDecoder(std::string_view coding) {
  try {
    const std::vector<Text> codings = NamedCodings(coding);
    // A body coded twice over is refused: no server sends one unasked.
    if (codings.empty()) {
      return std::make_unique<IdentityDecoder>();
    }
    if (codings.size() > 1) {
      return nullptr;
    }
    const Text& name = codings.front();
    if (name == "gzip" || name == "x-gzip") {
      return MakeGzipDecoder();
    }
    if (name == "deflate") {
      return MakeDeflateDecoder();
    }
    if (name == "zstd") {
      return MakeZstdDecoder();
    }
    if (name == "br") {
      return MakeBrotliDecoder();
    }
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace vexa
