/*
 * Checks the cookie text helpers through table rows. MergeCookies folds new "name=value" pairs
 * into a stored text, returning the result and storing it too; CookieName takes the trimmed name
 * of one pair; CookieListHasName looks a name up in a list of pairs. Each merge row goes through
 * one parameterised test that checks both the return value and the stored text, so a row fails if
 * either one differs. The rows show the order of the result: the new pairs come first, then the
 * old pairs whose names the new text did not mention.
 */
#include "http/request/cookie_text.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

#include <string>
#include <string_view>

namespace vexa {
namespace {

// One merge row: the stored text before the call, the text passed in, and the text expected both
// as the return value and in the stored text afterwards.
struct MergeCase {
  const char* name;
  std::string oldCookies;
  std::string newCookies;
  std::string merged;
};

class MergeCookiesTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, ReturnsAndStoresTheMergedText) {
  // GetParam gives a const row, so the stored text is a copy that MergeCookies can overwrite.
  Text cookies = GetParam().oldCookies;
  EXPECT_EQ(MergeCookies(cookies, GetParam().newCookies), GetParam().merged);
  EXPECT_EQ(cookies, GetParam().merged);
}

// For "a=1; b=2" merged with "b=3; c=4", the new pairs b=3 and c=4 come first, and only a=1 of the
// old text is kept because b was named again. A value of exactly "deleted" removes its name from
// the result and is not written itself, whether it is new or old.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, MergeCookiesTest,
    testing::Values(MergeCase{"NewValueReplacesOld", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
                    MergeCase{"DeletedRemovesOldPair", "a=1; b=2;", "b=deleted", "a=1"},
                    MergeCase{"DeletedNameAbsentFromOld", "a=1; b=2", "c=deleted; a=5", "a=5; b=2"},
                    MergeCase{"RepeatsInNewRemoved", "", "x=1; x=1; y=2", "x=1; y=2"},
                    MergeCase{"FirstOfOldNamesKept", "a=1; a=2", "", "a=1"},
                    MergeCase{"NewValuesOfOneNameAllKept", "", "a=1; a=2", "a=1; a=2"},
                    MergeCase{"NamesDifferByCase", " a = 1 ", "A=2", "A=2; a = 1"},
                    MergeCase{"OldDeletedPairDropped", "sid=deleted", "x=1", "x=1"},
                    MergeCase{"SemicolonWithoutBlankIsNoSeparator", "k=v", "a=1;b=2",
                              "a=1;b=2; k=v"},
                    MergeCase{"BothEmpty", "", "", ""}),
    testing_support::CaseName());

// Only "; " splits pairs, so "a=1;b=2" stays one pair. Trailing semicolons and blanks, including
// the full-width blank pair, are trimmed. An empty piece between separators counts as a pair with
// an empty name. Exact repeats in the new text are dropped, but different values of one name all
// stay, so "a=1; a=2; a=1" gives "a=1; a=2". The "deleted" test is case-sensitive and needs an "="
// and a name.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, MergeCookiesTest,
    testing::Values(MergeCase{"FinalSemicolonsWithBlanks", "a=1; b=2;  ", "b=3; ", "b=3; a=1"},
                    MergeCase{"FinalSemicolonOnNewText", "a=1", "c=3;", "c=3; a=1"},
                    MergeCase{"FullWidthBlanksAroundText",
                              "\xA1\xA1"
                              "a=1;\xA1\xA1",
                              "b=2", "b=2; a=1"},
                    MergeCase{"EmptyOldPieceStays", "a=1; ; b=2", "c=3", "c=3; a=1; ; b=2"},
                    MergeCase{"EmptyNewPieceReplacesEmptyOldPiece", "a=1; ; b=2", "; c=3",
                              "; c=3; a=1; b=2"},
                    MergeCase{"DeletedTestIsExact", "a=1", "a=DELETED", "a=DELETED"},
                    MergeCase{"DeletedWithoutName", "a=1", "=deleted", "a=1"},
                    MergeCase{"DeletedNeedsEquals", "a=1", "deleted", "deleted; a=1"},
                    MergeCase{"NewRepeatsOfOneName", "a=0", "a=1; a=2; a=1", "a=1; a=2"},
                    MergeCase{"PairWithoutEqualsIsAllName", "flag; b=2", "flag=1", "flag=1; b=2"},
                    // The stray lead byte 0x90 swallows the ";" of the separator
                    // before the empty old pair, which must not end the result.
                    MergeCase{"StrayLeadByteBeforeEmptyLastPair", "; ", "x=\x90", "x=\x90"}),
    testing_support::CaseName());

// The new text here is the stored text itself, or a view into it, so MergeCookies must finish
// reading it before it overwrites the stored text. In the first call a=1 and a=2 both stay,
// b=deleted removes b, and c=3 follows. In the second call the view covers bytes 6 to 9, "y=25",
// which moves to the front ahead of the old z and x.
TEST(MergeCookiesAliasingTest, NewTextMayViewTheOldText) {
  Text cookies = "a=1; a=2; b=deleted; c=3";
  EXPECT_EQ(MergeCookies(cookies, cookies), "a=1; a=2; c=3");
  EXPECT_EQ(cookies, "a=1; a=2; c=3");

  Text longer = "z=26; y=25; x=24";
  EXPECT_EQ(MergeCookies(longer, std::string_view(longer).substr(6, 4)), "y=25; z=26; x=24");
}

struct NameCase {
  const char* name;
  std::string pair;
  std::string cookieName;
};

class CookieNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(CookieNameTest, TakesTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(CookieName(GetParam().pair), GetParam().cookieName);
}

// The name is the text before the first '=', trimmed of blanks, including full-width ones. A pair
// without '=' is all name, and both "=v" and an empty pair give an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, CookieNameTest,
                         testing::Values(NameCase{"Plain", "sid=abc", "sid"},
                                         NameCase{"Blanks", " a = 1 ", "a"},
                                         NameCase{"FullWidthBlanks", "\xA1\xA1k\xA1\xA1=v", "k"},
                                         NameCase{"FirstEqualsCounts", "a=b=c", "a"},
                                         NameCase{"NoEquals", " flag ", "flag"},
                                         NameCase{"EmptyName", "=v", ""},
                                         NameCase{"EmptyPair", "", ""}),
                         testing_support::CaseName());

// Names match only byte for byte after trimming, so "A" misses "a" and a value such as "1" never
// matches. The empty name is found only when some pair has nothing before its '=', and an empty
// list finds nothing.
TEST(CookieListHasNameTest, ComparesTrimmedNamesByteForByte) {
  const TextList pairs = {"a=1", " b = 2", "flag"};
  EXPECT_TRUE(CookieListHasName(pairs, "a"));
  EXPECT_TRUE(CookieListHasName(pairs, "b"));
  EXPECT_TRUE(CookieListHasName(pairs, "flag"));
  EXPECT_FALSE(CookieListHasName(pairs, "A"));
  EXPECT_FALSE(CookieListHasName(pairs, "1"));
  EXPECT_FALSE(CookieListHasName(pairs, ""));
  EXPECT_TRUE(CookieListHasName({"x=1", "=v"}, ""));
  EXPECT_FALSE(CookieListHasName({}, ""));
}

}  // namespace
}  // namespace vexa
