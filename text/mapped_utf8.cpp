#include "text/mapped_utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "text/icu_converter.h"
#include "text/page_conversion.h"

namespace vexa {

namespace {

// How a code page 936 character that starts with a byte of 0x80 or more
// reads, given that byte and the next: how many of the two it takes, and
// its UTF-8 form. ICU writes a substitute for any bytes; a pair that it gave
// nothing for would read as U+FFFD, so that every character has a first byte
// in UTF-8 to carry the weight of its bytes in the text.
struct Reading {
  std::uint8_t consumed = 2;
  std::uint8_t size = 3;
  std::array<char, 4> utf8{'\xEF', '\xBF', '\xBD'};
};

// Readings by first byte (0x80 to 0xFF) and next byte (0 at the text's end).
constexpr std::size_t kPairs = 128 * 256;
using ReadingTable = std::array<Reading, kPairs>;

// Writes the UTF-8 form of `codePoint` (U+FFFD for a lone surrogate) into
// `reading`.
void SetUtf8(Reading& reading, char32_t codePoint) {
  if (codePoint >= 0xD800 && codePoint < 0xE000) {
    codePoint = 0xFFFD;
  }
  reading.size = 0;
  auto put = [&](unsigned value) { reading.utf8[reading.size++] = static_cast<char>(value); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | codePoint >> 6);
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | codePoint >> 12);
    put(0x80 | (codePoint >> 6 & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | codePoint >> 18);
    put(0x80 | (codePoint >> 12 & 0x3F));
    put(0x80 | (codePoint >> 6 & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

// Every pair of a first byte of 0x80 or more and any next byte, each followed
// by a blank: no character takes a blank as its second byte, so each pair
// converts as it would inside any text.
std::string PairsWithBlanks() {
  std::string source;
  source.reserve(3 * kPairs);
  for (std::size_t pair = 0; pair < kPairs; ++pair) {
    source.push_back(static_cast<char>(0x80 + pair / 256));
    source.push_back(static_cast<char>(pair % 256));
    source.push_back(' ');
  }
  return source;
}

// The table read off ICU's own conversion of the pairs, so that it gives the
// same characters as converting a whole text, and the same handling of bytes
// that form none. Nothing when ICU fails.
std::optional<ReadingTable> ReadIcuTable() {
  const std::string source = PairsWithBlanks();
  const Converter converter = OpenConverter(kGbkCodePage);
  if (!converter) {
    return std::nullopt;
  }
  // No byte of code page 936 gives more than one UTF-16 unit.
  std::u16string units(source.size(), u'\0');
  std::vector<std::int32_t> offsets(source.size(), -1);
  const char* next = source.data();
  char16_t* target = units.data();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &next,
                 source.data() + source.size(), offsets.data(), true, &error);
  if (U_FAILURE(error)) {
    return std::nullopt;
  }
  ReadingTable table;
  const std::size_t count = static_cast<std::size_t>(target - units.data());
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t pair = static_cast<std::size_t>(offsets[i]) / 3;
    const std::size_t place = static_cast<std::size_t>(offsets[i]) % 3;
    if (offsets[i] < 0 || place == 2) {
      continue;  // a blank
    }
    if (place == 1) {
      table[pair].consumed = 1;  // the second byte began a character of its own
      continue;
    }
    char32_t codePoint = units[i];
    const bool surrogatePair =
        codePoint >= 0xD800 && codePoint < 0xDC00 && i + 1 < count && offsets[i + 1] == offsets[i];
    if (surrogatePair) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    SetUtf8(table[pair], codePoint);
  }
  return table;
}

const std::optional<ReadingTable>& Readings() {
  // Read once per process; a static's first initialisation is thread-safe.
  static const std::optional<ReadingTable> table = ReadIcuTable();
  return table;
}

// The end of the run of ASCII bytes that starts at `text[i]`, read eight
// bytes at a time.
std::size_t AsciiRunEnd(std::string_view text, std::size_t i) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (std::uint64_t word = 0; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHighBits) != 0) {
      break;
    }
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
    ++i;
  }
  return i;
}

// The set bits of `bits`, counted in place: std::popcount is a library call
// on the baseline x86-64 target, which costs more than the count.
constexpr std::size_t BitCount(std::uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + (bits >> 2 & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<std::size_t>(bits * 0x0101010101010101 >> 56);
}

// How many of the eight bytes of `word` continue a character (10xxxxxx).
constexpr std::size_t ContinuationBytes(std::uint64_t word) {
  constexpr std::uint64_t kLowBits = 0x0101010101010101;
  // Bit 0 of each byte says whether it continues a character; the product
  // sums the eight into the top byte.
  return static_cast<std::size_t>(((word & ~(word << 1)) >> 7 & kLowBits) * kLowBits >> 56);
}

// How many bytes of `utf8[from, to)` start a character, counted eight at a
// time; the eight bytes from `to` on must be readable.
std::size_t CharacterStarts(const char* utf8, std::size_t from, std::size_t to) {
  std::size_t continuations = 0;
  std::uint64_t word = 0;
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    std::memcpy(&word, utf8 + i, 8);
    continuations += ContinuationBytes(word);
  }
  std::memcpy(&word, utf8 + i, 8);
  const std::uint64_t inRange = (std::uint64_t{1} << (to - i) * 8) - 1;
  return to - from - continuations - ContinuationBytes(word & inRange);
}

// Walks `text` from its start, handing `asciiRun` each run of ASCII bytes and
// `character` the reading of each other character.
template <typename AsciiRun, typename Character>
void Walk(std::string_view text, const ReadingTable& table, AsciiRun asciiRun,
          Character character) {
  const auto byteAt = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (byteAt(i) >= 0x80) {
      const Reading& reading = table[(byteAt(i) - 0x80) * 256 + byteAt(i + 1)];
      character(reading);
      // A branch rather than an addition: the next character's offset is then
      // predicted instead of waiting for the table.
      if (reading.consumed == 2) {
        i += 2;
      } else {
        i += 1;
      }
    } else {
      const std::size_t end = AsciiRunEnd(text, i);
      asciiRun(text.substr(i, end - i));
      i = end;
    }
  }
}

}  // namespace

std::optional<MappedUtf8> MapToUtf8(std::string_view text) {
  const std::optional<ReadingTable>& table = Readings();
  // Origins are 32-bit.
  if (!table || text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  std::size_t size = 0;
  Walk(
      text, *table, [&](std::string_view run) { size += run.size(); },
      [&](const Reading& reading) { size += reading.size; });
  constexpr std::size_t kBlock = MappedUtf8::kBlockBytes;
  MappedUtf8 mapped;
  mapped.utf8_.resize(size + MappedUtf8::kPadding);
  mapped.twoByteStarts_.resize(size / kBlock + 1);
  std::size_t at = 0;
  Walk(
      text, *table,
      [&](std::string_view run) {
        std::memcpy(mapped.utf8_.data() + at, run.data(), run.size());
        at += run.size();
      },
      [&](const Reading& reading) {
        std::memcpy(mapped.utf8_.data() + at, reading.utf8.data(), 4);
        mapped.twoByteStarts_[at / kBlock] |= std::uint64_t{reading.consumed - 1u} << at % kBlock;
        at += reading.size;
      });
  mapped.blockOrigins_.resize(size / kBlock + 1);
  std::uint32_t origin = 0;
  for (std::size_t block = 0; block < mapped.blockOrigins_.size(); ++block) {
    mapped.blockOrigins_[block] = origin;
    const std::size_t start = block * kBlock;
    origin += static_cast<std::uint32_t>(
        CharacterStarts(mapped.utf8_.data(), start, std::min(size, start + kBlock)) +
        BitCount(mapped.twoByteStarts_[block]));
  }
  return mapped;
}

std::size_t MappedUtf8::Origin(std::size_t at) const {
  const std::size_t block = at / kBlockBytes;
  const std::size_t inBlock = at % kBlockBytes;
  const std::uint64_t before = (std::uint64_t{1} << inBlock) - 1;
  return blockOrigins_[block] + CharacterStarts(utf8_.data(), at - inBlock, at) +
         BitCount(twoByteStarts_[block] & before);
}

}  // namespace vexa
