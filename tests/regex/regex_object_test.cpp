/*
 * Tests RegexObject by searching a pattern in a subject, reading matches and groups by numbers
 * that count from 1, and replacing matches. Parameterised tables check the gallery page patterns,
 * the pattern syntax, rejected patterns and replacement syntax; single tests cover options, copies
 * and subjects shared between objects. Every read depends on the last Search on that object: each
 * Search replaces all earlier results, and a failed Search leaves everything empty. Subjects are
 * multi-byte text, so several cases check that a two-byte character is matched whole and that
 * stray bytes survive unchanged.
 */
#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include "gallery/page_patterns.h"
#include "tests/support/case_name.h"

#include <string>
#include <vector>

namespace vexa {
namespace {

// "#引号" and some code page 936 words.
constexpr const char* kPlaceholder = "#\xD2\xFD\xBA\xC5";
constexpr const char* kAlbumWord = "\xCD\xBC\xBC\xAF";   // "图集"
constexpr const char* kAuthorName = "\xD5\xC5\xC8\xFD";  // "张三"

// Every group of every match, as the album and collection queries read them.
std::vector<std::vector<Text>> AllGroups(const RegexObject& regex) {
  std::vector<std::vector<Text>> matches;
  for (int match = 1; match <= regex.MatchCount(); ++match) {
    std::vector<Text> groups;
    for (int group = 1; group <= regex.SubMatchCount(); ++group) {
      groups.push_back(regex.SubMatchText(match, group));
    }
    matches.push_back(groups);
  }
  return matches;
}

struct PageCase {
  const char* name;
  std::string_view pattern;
  std::string subject;
  // One inner vector per match, holding that match's groups in order; an empty list means the
  // pattern must find nothing.
  std::vector<std::vector<Text>> groups;
};

class PagePatternTest : public testing::TestWithParam<PageCase> {};

TEST_P(PagePatternTest, FindsTheGroupsTheQueriesRead) {
  const PageCase& row = GetParam();
  RegexObject regex;
  // The third argument false leaves case ignored and the fourth true turns multiline on
  // (OptionsCaseMultilineGlobal shows what each flag does), so "IMG" and "H2 CLASS" match below.
  EXPECT_TRUE(regex.Search(row.pattern, row.subject, false, true));
  EXPECT_EQ(AllGroups(regex), row.groups);
}

// In EntriesOnSeveralLines the third object has no height and is skipped; in TwoAnchors the greedy
// group runs to the second link on the same line, while the third line gives a match of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagePatternTest,
    testing::Values(
        PageCase{"Entry", EntryPattern,
                 R"({"img":"2019/11/1/x.jpg","width":1080,"height":720,"text":"a"})",
                 {{"2019/11/1/x.jpg", "1080", "720"}}},
        PageCase{"EntriesOnSeveralLines", EntryPattern,
                 "[{\"img\":\"2019/11/1/a.jpg\",\"width\":1080,\"height\":720},\n"
                 "{\"IMG\":\"2020/1/22/b_2.JPG\",\"width\":9,\"height\":16}]\n"
                 "{\"img\":\"x.jpg\",\"width\":1}",
                 {{"2019/11/1/a.jpg", "1080", "720"}, {"2020/1/22/b_2.JPG", "9", "16"}}},
        PageCase{"FallbackEntry", FallbackEntryPattern,
                 R"({"img":"2019/11/1/x.jpg","width":1080,"text":"","content":"","height":720})",
                 {{"2019/11/1/x.jpg", "1080", "", "", "720"}}},
        PageCase{"FallbackEntryNeedsEmptyText", FallbackEntryPattern,
                 R"({"img":"2019/11/1/x.jpg","width":1080,"text":"t","content":"","height":720})",
                 {}},
        PageCase{"TitleAfterLastBlank", TitlePattern,
                 std::string("<div>\n  <h2 class=\"works-title\">2019 ") + kAlbumWord +
                     "</h2>\n</div>",
                 {{kAlbumWord}}},
        PageCase{"TitleInCapitals", TitlePattern, "<H2 CLASS=\"T\">A B</H2>", {{"B"}}},
        PageCase{"TitleNeedsOneLine", TitlePattern, "<h2 class=\"t\">a b\n</h2>", {}},
        PageCase{"TwoAnchorsOnOneLineGiveOneLink", WorkLinkPattern,
                 "<a href=\"/works/1\" class=\"w\">x</a><a href=\"/works/2\" class=\"w\">y</a>\n"
                 "<a href=\"/works/3\" class=\"w\">z</a>",
                 {{"/works/1\" class=\"w\">x</a><a href=\"/works/2"}, {"/works/3"}}},
        PageCase{"AuthorSpan", AuthorPattern,
                 std::string("<span class=\"author_name\">") + kAuthorName + "</span>",
                 {{kAuthorName}}}),
    testing_support::CaseName());

struct SyntaxCase {
  const char* name;
  std::string pattern;
  std::string subject;
  // The whole text of each match, in order; an empty list means no match.
  std::vector<Text> matches;
};

class SyntaxTest : public testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxTest, MatchesWithTheComponentsMeaning) {
  const SyntaxCase& row = GetParam();
  RegexObject regex;
  // Default options: case ignored, multiline on, global on.
  EXPECT_TRUE(regex.Search(row.pattern, row.subject));
  std::vector<Text> matches;
  for (int match = 1; match <= regex.MatchCount(); ++match) {
    matches.push_back(regex.MatchText(match));
  }
  EXPECT_EQ(matches, row.matches);
}

// EmptyMatchesMoveOnOneCharacter traces as: empty at "b", empty at the two-byte character (which
// is stepped over whole), "aa", then empty at the end, four in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyntaxTest,
    testing::Values(
        SyntaxCase{"EscapedBraceAndAngleAreLiteral", R"(\{\<\>)", "x{<>", {"{<>"}},
        SyntaxCase{"DotStopsAtLineFeed", "a.*b", "a\nb", {}},
        SyntaxCase{"DotCrossesCarriageReturn", "a.*b", "a\rb", {"a\rb"}},
        SyntaxCase{"DotTakesATwoByteCharacterWhole", "a.b", std::string("a\xCD\xBC" "b"),
                   {std::string("a\xCD\xBC" "b")}},
        SyntaxCase{"WordCharactersAreAscii", R"(\w+)", std::string("\xCD\xBC" "ab_1"),
                   {"ab_1"}},
        // "α" against "Α": case folding reaches beyond ASCII.
        SyntaxCase{"IgnoreCaseFoldsGreek", "\xA6\xC1", "\xA6\xA1", {"\xA6\xA1"}},
        SyntaxCase{"UnicodeEscape", R"(\u56FE)", kAlbumWord, {"\xCD\xBC"}},
        SyntaxCase{"UnknownEscapeIsTheLetter", R"(\i)", "I", {"I"}},
        SyntaxCase{"EmptyMatchesMoveOnOneCharacter", "a*", std::string("b\xCD\xBC" "aa"),
                   {"", "", "aa", ""}},
        SyntaxCase{"DollarOnlyAtTheEndOfALine", "b$", "ab\nab", {"b", "b"}},
        SyntaxCase{"CaretAtEveryLineStart", "^a", "ab\nab", {"a", "a"}},
        SyntaxCase{"EscapedPunctuationIsLiteral", R"(\"\/\:\,\-\_)", "x\"/:,-_", {"\"/:,-_"}},
        // "\图" is the character itself.
        SyntaxCase{"EscapedChineseIsLiteral", std::string("\\") + "\xCD\xBC", kAlbumWord,
                   {"\xCD\xBC"}},
        SyntaxCase{"HexEscape", R"(\x41\x4)", "Ax4", {"Ax4"}},
        SyntaxCase{"ControlEscape", R"(\cJ)", "a\nb", {"\n"}},
        SyntaxCase{"SpaceIncludesVerticalTab", R"(\s+)", "a \t\v\f\r\nb", {" \t\v\f\r\n"}},
        SyntaxCase{"NonSpaceExcludesVerticalTab", R"(\S+)", "a\vb", {"a", "b"}},
        SyntaxCase{"BackspaceInsideASet", R"([\b]+)", "a\b\bb", {"\b\b"}},
        SyntaxCase{"EmptySetMatchesNothing", "a[]", "aa", {}},
        SyntaxCase{"NegatedEmptySetMatchesAnything", "a[^]b", "a\nb", {"a\nb"}},
        SyntaxCase{"BracketInsideASetIsLiteral", "[[:a]+", "[:a]", {"[:a"}},
        SyntaxCase{"SetTakesPunctuationLiterally", "[+/.]+", "a+/.b", {"+/."}},
        SyntaxCase{"BraceWithoutCountIsLiteral", R"({"img")", "x{\"IMG\"", {"{\"IMG\""}}),
    testing_support::CaseName());

TEST(RegexObjectTest, NoMatchIsASuccessfulSearch) {
  RegexObject regex;
  // A pattern that finds nothing still gives true; only a rejected pattern gives false. The
  // pattern is kept, and ReplaceMatches gives back the subject unchanged.
  EXPECT_TRUE(regex.Search("(x)y", "abc"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.PatternText(), "(x)y");
  EXPECT_EQ(regex.ReplaceMatches("z"), "abc");
}

struct RejectedCase {
  const char* name;
  const char* pattern;
};

class RejectedPatternTest : public testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedPatternTest, GivesFalseAndEmptyResultsQuietly) {
  RegexObject regex;
  // A successful search comes first, so the rejected one below must also clear those results
  // rather than leave them.
  ASSERT_TRUE(regex.Search("(a)", "a"));
  // Capturing stderr checks that a rejected pattern prints nothing.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(regex.Search(GetParam().pattern, "aab"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.SubMatchText(1, 1), "");
  EXPECT_EQ(regex.PatternText(), "");
  EXPECT_EQ(regex.ReplaceMatches("b"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RejectedPatternTest,
                         testing::Values(RejectedCase{"UnbalancedParenthesis", "(a"},
                                         RejectedCase{"BackReference", R"((a)\1)"},
                                         RejectedCase{"LookAhead", "a(?=b)"},
                                         RejectedCase{"LookBehind", "(?<=a)b"},
                                         RejectedCase{"NothingToRepeat", "*a"},
                                         RejectedCase{"TrailingBackslash", "a\\"}),
                         testing_support::CaseName());

TEST(RegexObjectTest, NewObjectIsEmpty) {
  const RegexObject regex;
  EXPECT_EQ(regex.PatternText(), "");
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.ReplaceMatches("x"), "");
}

TEST(RegexObjectTest, SecondSearchReplacesTheFirst) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("(a)(b)", "ab ab ab"));
  ASSERT_EQ(regex.MatchCount(), 3);
  // Match 2 and group 2 of the earlier search must no longer be readable once this search has run.
  EXPECT_TRUE(regex.Search("(c)", "xc"));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.SubMatchCount(), 1);
  EXPECT_EQ(regex.MatchText(1), "c");
  EXPECT_EQ(regex.MatchText(2), "");
  EXPECT_EQ(regex.SubMatchText(1, 2), "");
  EXPECT_EQ(regex.PatternText(), "(c)");
  EXPECT_EQ(regex.ReplaceMatches("d"), "xd");
}

TEST(RegexObjectTest, NumbersCountFromOneAndOutOfRangeGivesEmpty) {
  RegexObject regex;
  // "AB" is found because case is ignored by default, which gives two matches.
  ASSERT_TRUE(regex.Search("(a)(b)", "ab-AB"));
  EXPECT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.SubMatchCount(), 2);
  EXPECT_EQ(regex.MatchText(1), "ab");
  EXPECT_EQ(regex.MatchText(2), "AB");
  EXPECT_EQ(regex.SubMatchText(2, 1), "A");
  EXPECT_EQ(regex.SubMatchText(2, 2), "B");
  // 0, -1 and one past the last match or group all give an empty text rather than failing.
  for (const int outside : {0, -1, 3}) {
    EXPECT_EQ(regex.MatchText(outside), "") << outside;
    EXPECT_EQ(regex.SubMatchText(outside, 1), "") << outside;
    EXPECT_EQ(regex.SubMatchText(1, outside), "") << outside;
  }
}

TEST(RegexObjectTest, EmptyAndUnsetGroupsGiveEmptyTexts) {
  RegexObject regex;
  // The empty group and the group that took no part in the match both read as "".
  ASSERT_TRUE(regex.Search("a()(x)?b", "ab"));
  EXPECT_EQ(regex.MatchText(1), "ab");
  EXPECT_EQ(regex.SubMatchCount(), 2);
  EXPECT_EQ(regex.SubMatchText(1, 1), "");
  EXPECT_EQ(regex.SubMatchText(1, 2), "");
}

TEST(RegexObjectTest, QuotePlaceholderStandsForADoubleQuote) {
  const std::string pattern = std::string("a") + kPlaceholder + "b";
  const std::string subject = std::string("a\"b ") + pattern;
  RegexObject regex;
  // With the sixth argument true, the placeholder in the pattern becomes a double quote before the
  // search, so PatternText shows the quote and only a"b matches, not the placeholder text further
  // on in the subject.
  ASSERT_TRUE(regex.Search(pattern, subject, false, true, true, true));
  EXPECT_EQ(regex.PatternText(), "a\"b");
  ASSERT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.MatchText(1), "a\"b");

  // Without that option the placeholder is plain text: the pattern keeps it and finds only its
  // literal copy in the subject.
  ASSERT_TRUE(regex.Search(pattern, subject));
  EXPECT_EQ(regex.PatternText(), pattern);
  ASSERT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.MatchText(1), pattern);
}

TEST(RegexObjectTest, OptionsCaseMultilineGlobal) {
  RegexObject regex;
  // Third argument true makes case matter, fourth false makes "^" match only at the start of the
  // subject, and fifth false stops after the first match, so ReplaceMatches changes only the first
  // "a".
  EXPECT_TRUE(regex.Search("B", "ab", true));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_TRUE(regex.Search("B", "ab"));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_TRUE(regex.Search("^b", "a\nb", false, false));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_TRUE(regex.Search("a", "aaa", false, true, false));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.ReplaceMatches("x"), "xaa");
}

struct ReplaceCase {
  const char* name;
  const char* replacement;
  std::string result;
};

class ReplaceMatchesTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceMatchesTest, UsesTheComponentsSyntax) {
  RegexObject regex;
  // The subject gives two matches: "1" with group 2 unset, and "22" with both groups "2". For
  // TextBefore, the first match becomes "a" and the second becomes "a1" followed by the album
  // word.
  ASSERT_TRUE(regex.Search(R"((\d)(\d)?)", std::string("a1") + kAlbumWord + "22c"));
  EXPECT_EQ(regex.ReplaceMatches(GetParam().replacement), GetParam().result);
}

// "$12" with only two groups reads as group 1 followed by "2": "1"+"2" for the first match and
// "2"+"2" for the second; "$01" reads as group 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceMatchesTest,
    testing::Values(
        ReplaceCase{"Group", "[$1]", std::string("a[1]") + kAlbumWord + "[2]c"},
        ReplaceCase{"UnsetGroupIsEmpty", "<$2>", std::string("a<>") + kAlbumWord + "<2>c"},
        ReplaceCase{"WholeMatch", "$&$&", std::string("a11") + kAlbumWord + "2222c"},
        ReplaceCase{"Dollar", "$$", std::string("a$") + kAlbumWord + "$c"},
        ReplaceCase{"TextBefore", "$`", std::string("aa") + kAlbumWord + "a1" + kAlbumWord + "c"},
        ReplaceCase{"TextAfter", "$'", std::string("a") + kAlbumWord + "22c" + kAlbumWord + "cc"},
        ReplaceCase{"MissingGroupIsLiteral", "$3", std::string("a$3") + kAlbumWord + "$3c"},
        ReplaceCase{"TwoDigitsOnlyWhenThatGroupExists", "$12",
                    std::string("a12") + kAlbumWord + "22c"},
        ReplaceCase{"LeadingZero", "$01", std::string("a1") + kAlbumWord + "2c"},
        ReplaceCase{"DollarZeroIsLiteral", "$0", std::string("a$0") + kAlbumWord + "$0c"},
        ReplaceCase{"OtherDollarsAreLiteral", "$x$", std::string("a$x$") + kAlbumWord + "$x$c"},
        ReplaceCase{"ChineseReplacement", kAuthorName,
                    std::string("a") + kAuthorName + kAlbumWord + kAuthorName + "c"}),
    testing_support::CaseName());

TEST(RegexObjectTest, ReplaceReachesTwoDigitGroups) {
  RegexObject regex;
  // With ten groups, "$10" is group 10 ("j"). There is no group 11, so "$11" is group 1 followed
  // by "1", giving "a1".
  ASSERT_TRUE(regex.Search("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "-abcdefghij-"));
  EXPECT_EQ(regex.ReplaceMatches("$10"), "-j-");
  EXPECT_EQ(regex.ReplaceMatches("$11"), "-a1-");
}

TEST(RegexObjectTest, CopySharesResultsAndOwnsItsSubject) {
  RegexObject original;
  ASSERT_TRUE(original.Search("(b+)", "abbc"));
  // The copy must keep its pattern, results and subject after the original searches again.
  const RegexObject copy = original.Copy();
  ASSERT_TRUE(original.Search("(x)", "xyz"));
  EXPECT_EQ(copy.PatternText(), "(b+)");
  EXPECT_EQ(copy.MatchCount(), 1);
  EXPECT_EQ(copy.SubMatchText(1, 1), "bb");
  EXPECT_EQ(copy.ReplaceMatches("-"), "a-c");
  EXPECT_EQ(original.MatchText(1), "x");
  EXPECT_EQ(original.ReplaceMatches("-"), "-yz");
}

// Objects that search equal subjects share one copy of it; each still
// answers from its own subject, whatever the others search next.
TEST(RegexObjectTest, ObjectsKeepTheirOwnSubjectsWhileSharingEqualOnes) {
  RegexObject first;
  RegexObject second;
  RegexObject third;
  // first and second search equal subjects. third's subject is as long but holds other bytes, and
  // first then moves on to "z", so second must still answer from "abcd".
  ASSERT_TRUE(first.Search("(.)b", "abcd"));
  ASSERT_TRUE(second.Search("(.)d", "abcd"));
  ASSERT_TRUE(third.Search("(.)d", "wxyd"));  // as long, other bytes
  ASSERT_TRUE(first.Search("(.)", "z"));
  EXPECT_EQ(second.SubMatchText(1, 1), "c");
  EXPECT_EQ(second.ReplaceMatches("-"), "ab-");
  EXPECT_EQ(third.SubMatchText(1, 1), "y");
  EXPECT_EQ(third.ReplaceMatches("-"), "wx-");
  EXPECT_EQ(first.ReplaceMatches("-"), "-");
}

TEST(RegexObjectTest, GroupsAreTheSubjectsOwnBytes) {
  // A lead byte before a blank and one at the very end, which form no
  // character, and the single bytes FF and 80 (the euro sign).
  const std::string subject = std::string("\x81 bb\xFF") + kAlbumWord + "bbb\x80" "b\xCD";
  RegexObject regex;
  ASSERT_TRUE(regex.Search("(b+)", subject));
  // Groups hold the subject's exact bytes, and ReplaceMatches keeps every byte outside the
  // matches, stray lead bytes included.
  EXPECT_EQ(AllGroups(regex), (std::vector<std::vector<Text>>{{"bb"}, {"bbb"}, {"b"}}));
  EXPECT_EQ(regex.ReplaceMatches("[$1]"),
            std::string("\x81 [bb]\xFF") + kAlbumWord + "[bbb]\x80[b]\xCD");
  // "." takes a lead byte before a blank as one character on its own, and takes a lead byte
  // followed by a valid trail byte as one two-byte character.
  ASSERT_TRUE(regex.Search("(.)(.)b(.)", subject));
  EXPECT_EQ(AllGroups(regex), (std::vector<std::vector<Text>>{
                                 {"\x81", " ", "b"}, {"\xCD\xBC", "\xBC\xAF", "b"}, {"b", "\x80", "\xCD"}}));
  // With multiline off, "$" anchors only at the end of the subject, where the lone final lead byte
  // counts as the character before it.
  ASSERT_TRUE(regex.Search("b(.)$", subject, false, false));
  EXPECT_EQ(AllGroups(regex), (std::vector<std::vector<Text>>{{"\xCD"}}));
}

}  // namespace
}  // namespace vexa
