// Decoding the content coding of an answer's body as the body arrives.
// Internal to the HTTP client.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace vexa {

// The largest window that a zstd body may make its decoder keep, as a power
// of two: 8 MiB, the most that HTTP asks of a recipient of that coding, so
// that no body claims more memory.
inline constexpr int kMostZstdWindowLog = 23;

// Takes the decoded bytes piece by piece; false stops the decoding.
using DecodedSink = std::function<bool(std::span<const unsigned char> decoded)>;

// Turns the coded bytes of one body, fed in the order they arrive, back
// into the bytes they code.
class ContentDecoder {
 public:
  virtual ~ContentDecoder() = default;

  // Decodes `coded`, the next bytes of the body, handing what they yield to
  // `sink`. False when the bytes are broken, follow the end of the coded
  // stream, or the sink refused a piece; the decoder is of no use after.
  virtual bool Decode(std::span<const unsigned char> coded, const DecodedSink& sink) = 0;

  // Whether the bytes so far end the coded stream where its format says it
  // ends: a body cut short inside the stream is not whole, even when every
  // byte that the answer announced arrived.
  virtual bool Ended() const = 0;
};

// The decoder for a body whose Content-Encoding value is `coding` (the
// values of all such lines of the answer, joined by commas): gzip (or
// x-gzip), deflate (zlib's format, or the raw one that some servers send
// under its name), br or zstd; one that hands the bytes on as they are when
// the value is empty or names only identity. Null for a coding not known, for
// more than one coding, or when memory ran out.
std::unique_ptr<ContentDecoder> MakeContentDecoder(std::string_view coding);

}  // namespace vexa
