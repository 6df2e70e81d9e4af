/*
 * Tests the code page conversions. Table rows pin how Utf8ToAnsi turns invalid or lacking UTF-8
 * into '?' and check that it matches the ToUtf16-then-FromUtf16 path. A large generated page
 * checks that both routes agree on arbitrary bytes. The remaining tests pin AnsiToUtf8 as the
 * inverse, the zero unit that ends UTF-16 buffers, the choice of code page, and the empty results
 * an unknown code page gives.
 */
#include "text/page_conversion.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

#include <cstdint>
#include <random>
#include <string>

namespace vexa {
namespace {

using namespace std::string_literals;

// One row: the UTF-8 input and the code page 936 bytes expected from it; name identifies the row.
struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string gbk;
};

class Utf8ToAnsiTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(Utf8ToAnsiTest, ConvertsAndAgreesWithTheTwoSteps) {
  const ConversionCase& row = GetParam();
  EXPECT_EQ(Utf8ToAnsi(row.utf8), row.gbk);
  // Both routes must give the same bytes for every row, including where a NUL cuts the text short.
  EXPECT_EQ(FromUtf16(ToUtf16(row.utf8), kGbkCodePage), row.gbk);
}

// Invalid UTF-8 gives one U+FFFD per maximal ill-formed part, and U+FFFD, like
// every character code page 936 lacks, is written as "?".
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiTest,
    testing::Values(
        ConversionCase{"EmptyText", "", ""},
        ConversionCase{"AsciiUnchanged", "<h2 class=\"t\">1080 x\t720</h2>\r\n~",
                       "<h2 class=\"t\">1080 x\t720</h2>\r\n~"},
        // "图集"
        ConversionCase{"TwoChineseCharacters", "\xE5\x9B\xBE\xE9\x9B\x86", "\xCD\xBC\xBC\xAF"},
        ConversionCase{"ChineseBetweenAscii", "a\xE5\x9B\xBE" "b", "a\xCD\xBC" "b"},
        ConversionCase{"LoneLeadBeforeLetter", "\xC3" "a", "?a"},
        ConversionCase{"NulEndsThePage", "ab\0\xE5\x9B\xBE"s, "ab"},
        ConversionCase{"NulFirst", "\0ab"s, ""},
        ConversionCase{"TruncatedAtEnd", "a\xE5\x9B", "a?"},
        ConversionCase{"TruncatedBeforeAscii", "\xE5\x9B" "a", "?a"},
        ConversionCase{"TruncatedFourByte", "\xF0\x9F\x98" "a", "?a"},
        ConversionCase{"InterruptedByAscii", "\xE5" "a\x9B\xBE", "?a??"},
        ConversionCase{"LoneContinuationBytes", "\x80\xBF" "a", "??a"},
        ConversionCase{"OverlongTwoByteNul", "\xC0\x80", "??"},
        ConversionCase{"OverlongTwoByteSlash", "\xC1\xBF", "??"},
        ConversionCase{"OverlongThreeByte", "\xE0\x80\xAF", "???"},
        ConversionCase{"OverlongFourByte", "\xF0\x80\x80\xAF", "????"},
        ConversionCase{"EncodedHighSurrogate", "\xED\xA0\x80", "???"},
        ConversionCase{"EncodedSurrogatePair", "\xED\xA0\xBD\xED\xB8\x80", "??????"},
        ConversionCase{"AboveLastCodePoint", "\xF4\x90\x80\x80", "????"},
        ConversionCase{"NeverValidBytes", "\xF5\xFE\xFF", "???"},
        ConversionCase{"ReplacementCharacterItself", "\xEF\xBF\xBD", "?"},
        ConversionCase{"CopyrightSignLacking", "\xC2\xA9" "2019", "?2019"},
        ConversionCase{"OutsideBasicPlane", "\xF0\x9F\x98\x80", "?"},
        // Default-ignorable characters are lacking characters like any other.
        ConversionCase{"ZeroWidthSpace", "a\xE2\x80\x8B" "b", "a?b"},
        ConversionCase{"ZeroWidthJoiner", "a\xE2\x80\x8D" "b", "a?b"},
        ConversionCase{"WordJoiner", "a\xE2\x81\xA0" "b", "a?b"},
        ConversionCase{"SoftHyphen", "a\xC2\xAD" "b", "a?b"},
        ConversionCase{"LeadingByteOrderMark", "\xEF\xBB\xBF" "ab", "?ab"},
        ConversionCase{"HeartWithVariationSelector", "\xE2\x9D\xA4\xEF\xB8\x8F", "??"},
        // The euro sign takes the single byte 0x80.
        ConversionCase{"EuroSign", "\xE2\x82\xAC", "\x80"},
        // Windows' table fills code page 936 holes with private-use characters.
        ConversionCase{"PrivateUseCharacter", "\xEE\x97\xA5", "\xA3\xA0"}),
    testing_support::CaseName());

TEST(PageConversionTest, OnePassEqualsTwoStepsOnArbitraryBytes) {
  // A fixed seed makes the noise, and so any failure, the same on every run.
  std::mt19937 random(936);
  std::string page;
  // Every pair of non-NUL bytes, then noise weighted towards UTF-8 lead and
  // continuation bytes, so sequences are cut at every kind of point.
  for (int first = 1; first < 256; ++first) {
    // That is 255 × 255 = 65025 pairs, or 130050 bytes, before the noise.
    for (int second = 1; second < 256; ++second) {
      page.push_back(static_cast<char>(first));
      page.push_back(static_cast<char>(second));
    }
  }
  std::uniform_int_distribution<int> byte(1, 255);
  // This range covers continuation bytes (0x80–0xBF) and bytes shaped as lead bytes (0xC0–0xF7);
  // higher bytes come only from the uniform draw.
  std::uniform_int_distribution<int> highByte(0x80, 0xF7);
  for (int i = 0; i < 200000; ++i) {
    // Every third byte is drawn from the full non-NUL range and the other two from the high range.
    // No NUL appears, so neither route stops early.
    page.push_back(static_cast<char>(i % 3 == 0 ? byte(random) : highByte(random)));
  }
  EXPECT_EQ(Utf8ToAnsi(page), FromUtf16(ToUtf16(page), kGbkCodePage));
}

TEST(PageConversionTest, AnsiToUtf8IsTheInverseOnCharactersBothHold) {
  // "图集" and the euro sign; a lead byte without its second byte is U+FFFD.
  EXPECT_EQ(AnsiToUtf8("a\xCD\xBC\xBC\xAF\x80"), "a\xE5\x9B\xBE\xE9\x9B\x86\xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8("ab\xCD"), "ab\xEF\xBF\xBD");
  // The NUL stops the conversion, so 'b' is dropped; the s literal keeps the NUL inside the
  // std::string.
  EXPECT_EQ(AnsiToUtf8("a\0b"s), "a");
  const std::string page = "<h2 class=\"t\">\xE5\x9B\xBE\xE9\x9B\x86</h2>";
  // The round trip holds because every character here exists in code page 936; a lacking character
  // would come back as '?'.
  EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(page)), page);
}

TEST(PageConversionTest, ToUtf16GivesLittleEndianUnitsAndOneZeroUnit) {
  // "图" is U+56FE.
  EXPECT_EQ(ToUtf16("a\xE5\x9B\xBE"), (ByteBuffer{'a', 0, 0xFE, 0x56, 0, 0}));
  // A code point above U+FFFF becomes a surrogate pair, with each unit written low byte first.
  EXPECT_EQ(ToUtf16("\xF0\x9F\x98\x80"), (ByteBuffer{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  // Even empty input gets the zero unit: two zero bytes.
  EXPECT_EQ(ToUtf16(""), (ByteBuffer{0, 0}));
  // The NUL ends the input, so only 'a' and the zero unit remain.
  EXPECT_EQ(ToUtf16("a\0b"s), (ByteBuffer{'a', 0, 0, 0}));
}

TEST(PageConversionTest, ToUtf16ReadsTheCodePageAsked) {
  const ByteBuffer picture{0xFE, 0x56, 0, 0};
  EXPECT_EQ(ToUtf16("\xCD\xBC", kGbkCodePage), picture);
  // kAnsiCodePage reads these bytes into the same units as kGbkCodePage.
  EXPECT_EQ(ToUtf16("\xCD\xBC", kAnsiCodePage), picture);
  EXPECT_EQ(ToUtf16("\x80", 1252), (ByteBuffer{0xAC, 0x20, 0, 0}));
  // An unknown code page or a negative one gives an empty buffer, without even the zero unit.
  EXPECT_EQ(ToUtf16("a", 12345), ByteBuffer{});
  EXPECT_EQ(ToUtf16("a", -1), ByteBuffer{});
}

TEST(PageConversionTest, FromUtf16StopsAtTheFirstZeroUnit) {
  EXPECT_EQ(FromUtf16({}), "");
  // Reading stops at the first zero unit, so the 'b' after it is lost.
  EXPECT_EQ(FromUtf16({'a', 0, 0, 0, 'b', 0, 0, 0}), "a");
  EXPECT_EQ(FromUtf16({'a', 0, 'b', 0}), "ab");
  // An odd trailing byte is not a whole unit and is ignored.
  EXPECT_EQ(FromUtf16({'a', 0, 'b'}), "a");
}

TEST(PageConversionTest, FromUtf16WritesTheCodePageAsked) {
  const ByteBuffer copyright{0xA9, 0x00, 0, 0};
  EXPECT_EQ(FromUtf16({0xFE, 0x56, 0, 0}), "\xCD\xBC");
  // With no code page given, the output is code page 936 bytes as on the line above; this
  // character is lacking there, so it becomes '?'.
  EXPECT_EQ(FromUtf16(copyright), "?");
  // UTF-8 needs more than twice the bytes the ANSI code page would.
  EXPECT_EQ(FromUtf16(copyright, kUtf8CodePage), "\xC2\xA9");
  EXPECT_EQ(FromUtf16({0xAC, 0x20, 0, 0}, 1252), "\x80");
  // An unknown code page gives an empty string.
  EXPECT_EQ(FromUtf16({'a', 0, 0, 0}, 12345), "");
}

TEST(PageConversionTest, EveryLackingCodePointBecomesOneQuestionMark) {
  // The 'a' splits the pair into two lone surrogates, and each becomes one '?'.
  EXPECT_EQ(FromUtf16({0x3D, 0xD8, 'a', 0, 0x00, 0xDE, 0, 0}), "?a?");
  // U+1F600 as a surrogate pair, then U+200B.
  EXPECT_EQ(FromUnits(u"\U0001F600\u200B"), "??");
}

}  // namespace
}  // namespace vexa
