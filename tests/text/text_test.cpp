/*
 * Tests the byte-string helpers on double-byte text, where the second byte of a character can look
 * like an ASCII letter or separator. Splitting must cut only at character starts, and case changes
 * must leave such second bytes alone. Trimming, case-blind prefix matching, replacing and joining
 * are pinned as well.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

#include <string>

namespace vexa {
namespace {

// One row: splitting text at separator should give pieces, in order.
struct SplitCase {
  const char* name;
  std::string text;
  std::string separator;
  TextList pieces;
};

class SplitTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, CutsAtCharacterStarts) {
  EXPECT_EQ(SplitText(GetParam().text, GetParam().separator), GetParam().pieces);
}

// Each row pins an edge case. Empty text gives no pieces, and an empty separator leaves the text
// whole. A trailing separator adds no empty tail, while leading and doubled ones do. An 'f' that
// is a second byte is no split point, and a lone lead byte at the end stays a piece of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    testing::Values(
        SplitCase{"Plain", "a; b; c", "; ", {"a", "b", "c"}},
        SplitCase{"EmptyText", "", "; ", {}},
        SplitCase{"EmptySeparator", "a; b", "", {"a; b"}},
        SplitCase{"TrailingSeparatorGivesNoEmptyTail", "a; b; ", "; ", {"a", "b"}},
        SplitCase{"EmptyPiecesAtStartAndBetween", "; a; ; b", "; ", {"", "a", "", "b"}},
        SplitCase{"OnlySeparator", "; ", "; ", {""}},
        SplitCase{"SeparatorNeverAtSecondByte", "\xD5" "f" "x" "f", "f", {"\xD5" "fx"}},
        SplitCase{"LoneLeadByteAtEnd", "a.\xB0", ".", {"a", "\xB0"}},
        SplitCase{"CrLf", "a\r\n\r\nb\r\n", "\r\n", {"a", "", "b"}}),
    testing_support::CaseName());

TEST(TextTest, TrimRemovesAsciiAndFullWidthSpacesOnly) {
  // The full-width space pair A1 A1 is trimmed like an ASCII space.
  EXPECT_EQ(Trim("  \xA1\xA1 x y \xA1\xA1 "), "x y");
  // Tab, CR and LF are not spaces here, so nothing is trimmed.
  EXPECT_EQ(Trim("\tx\r\n"), "\tx\r\n");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(TextTest, CaseChangesSkipSecondBytes) {
  // 0xD5 0x66 is one character whose second byte is the letter f.
  EXPECT_EQ(AsciiUpper("\xD5" "f" "f"), "\xD5" "fF");
  // The first 'A' is taken as the second byte of 0xC4's character and kept.
  EXPECT_EQ(AsciiLower("\xC4" "A" "A"), "\xC4" "Aa");
  EXPECT_EQ(AsciiLower("HTTPS://X.Y"), "https://x.y");
}

TEST(TextTest, StartsWithIgnoringAsciiCaseComparesOnlyThePrefix) {
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("Set-Cookie: a=1", "set-cookie:"));
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("CONTENT-TYPE:", "content-type:"));
  // Comparison fails where the text has '2' and the prefix has ':'.
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("Set-Cookie2: a=1", "set-cookie:"));
  // Text shorter than the prefix never matches.
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("Set-Cook", "set-cookie:"));
  // The prefix must sit at the very start of the text.
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("X-Set-Cookie: a=1", "set-cookie:"));
}

TEST(TextTest, ReplaceAllAndJoin) {
  EXPECT_EQ(ReplaceAll("a#b#", "#", "\""), "a\"b\"");
  // An empty pattern replaces nothing.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  // Empty items still get their separators.
  EXPECT_EQ(JoinTexts({"a", "", "b"}, "; "), "a; ; b");
}

}  // namespace
}  // namespace vexa
