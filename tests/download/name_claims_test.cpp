/*
 * Tests that ClaimNames gives each listed row a file name of its own, and that NameClaims keeps
 * those names for later lookups. Rows turns UTF-8 titles into ListedRow entries with identities 1,
 * 2, ... in list order, and the names that come back are turned into UTF-8 again so that they
 * compare with the expected lists. The cases cover numbering in row order, one address sharing one
 * name, names that clash only by letter case or by separator, bare numbers as titles, and refused
 * or empty titles. The last test shows that a claim holds only while the row's title is still the
 * one it was listed with.
 */
#include "download/name_claims.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "text/page_conversion.h"

namespace vexa {
namespace {

// One row as written in a case: its title and the address that tells whether two rows are the same
// picture.
struct Listed {
  std::string title;  // UTF-8
  std::string address;
};

// The rows of a press, identities 1, 2, ... in list order.
std::vector<ListedRow> Rows(const std::vector<Listed>& listed) {
  std::vector<ListedRow> rows;
  for (const Listed& row : listed) {
    // The identity is rows.size() + 1, taken before the push, so the first row gets 1. The title
    // goes through Utf8ToAnsi because ClaimNames works on Text.
    rows.push_back({RowId{rows.size() + 1}, {Utf8ToAnsi(row.title), row.address, "1", "1"}});
  }
  return rows;
}

struct ClaimCase {
  const char* name;
  std::vector<Listed> rows;
  // One expected name per listed row, in the same order as the rows.
  std::vector<std::string> names;  // UTF-8, in row order
};

void PrintTo(const ClaimCase& row, std::ostream* out) { *out << row.name; }

class ClaimNamesTest : public testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimNamesTest, GivesEveryPictureANameOfItsOwn) {
  std::vector<std::string> names;
  // Each claimed name is turned back with AnsiToUtf8 so that it compares with the UTF-8
  // expectations.
  for (const Text& name : ClaimNames(Rows(GetParam().rows))) {
    names.push_back(AnsiToUtf8(name));
  }
  EXPECT_EQ(names, GetParam().names);
}

// Worked cases: in ANumberedNameNeverTakesALaterRowsTitle, row 2 cannot take "x (2)" because row 3
// lists that title, so it becomes "x (3)". In NamesDifferingOnlyInCaseAreOneFile, "photo" clashes
// with "Photo", and "photo (2)" clashes with "PHOTO (2)", so it becomes "photo (3)". In
// ATitleThatIsALaterRowsNumberTakesTheNextName, the title "2" is row 2's number, so it becomes "2
// (2)". A title "3" in a list of two rows stays "3". A title such as "a?b", which the path
// refuses, and an empty title stay as they are and are never numbered.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimNamesTest,
    testing::Values(ClaimCase{"DistinctTitlesStayAsTheyAre",
                              {{"秋日山居1", "/a"}, {"秋日山居2", "/b"}},
                              {"秋日山居1", "秋日山居2"}},
                    ClaimCase{"LaterRowsOfOneTitleAreNumberedInRowOrder",
                              {{"same1", "/a"}, {"same1", "/b"}, {"无题1", "/c"}, {"same1", "/d"}},
                              {"same1", "same1 (2)", "无题1", "same1 (3)"}},
                    ClaimCase{"AlbumAPictureElevenAndAlbumA1PictureOne",
                              {{"a11", "/a/11"}, {"a11", "/a1/1"}},
                              {"a11", "a11 (2)"}},
                    ClaimCase{"OneAddressSharesOneName",
                              {{"same", "/a"}, {"same", "/b"}, {"same", "/a"}, {"same", "/b"}},
                              {"same", "same (2)", "same", "same (2)"}},
                    ClaimCase{"ANumberedNameNeverTakesALaterRowsTitle",
                              {{"x", "/a"}, {"x", "/b"}, {"x (2)", "/c"}},
                              {"x", "x (3)", "x (2)"}},
                    ClaimCase{"ATitleLikeAnEarlierNumberedNameIsNumberedInTurn",
                              {{"x", "/a"}, {"x (2)", "/b"}, {"x", "/c"}, {"x (2)", "/d"}},
                              {"x", "x (2)", "x (3)", "x (2) (2)"}},
                    ClaimCase{"NamesDifferingOnlyInCaseAreOneFile",
                              {{"Photo", "/a"}, {"photo", "/b"}, {"PHOTO (2)", "/c"}},
                              {"Photo", "photo (3)", "PHOTO (2)"}},
                    ClaimCase{"EitherSeparatorNamesOneFile",
                              {{"sub\\x", "/a"}, {"sub/x", "/b"}},
                              {"sub\\x", "sub/x (2)"}},
                    ClaimCase{"ATitleThatIsALaterRowsNumberTakesTheNextName",
                              {{"2", "/a"}, {"x", "/b"}},
                              {"2 (2)", "x"}},
                    ClaimCase{"ATitleThatIsAnEarlierRowsNumberTakesTheNextName",
                              {{"x", "/a"}, {"1", "/b"}},
                              {"x", "1 (2)"}},
                    ClaimCase{"ARowsOwnNumberIsFreeForItsTitle",
                              {{"x", "/a"}, {"2", "/b"}, {"2", "/c"}},
                              {"x", "2", "2 (2)"}},
                    ClaimCase{"NumbersPastTheListAreFree", {{"3", "/a"}, {"x", "/b"}}, {"3", "x"}},
                    ClaimCase{"LeadingZeroIsNoRowNumber", {{"02", "/a"}, {"x", "/b"}}, {"02", "x"}},
                    ClaimCase{"OneAddressSharesTheNameItsNumberGave",
                              {{"2", "/a"}, {"2", "/a"}},
                              {"2 (2)", "2 (2)"}},
                    ClaimCase{"RefusedAndEmptyTitlesClaimNothing",
                              {{"a?b", "/a"}, {"a?b", "/b"}, {"", "/c"}, {"", "/d"}},
                              {"a?b", "a?b", "", ""}}),
    testing_support::CaseName());

TEST(NameClaimsTest, AClaimHoldsOnlyWhileTheRowKeepsItsListedTitle) {
  // The claims are built once from two rows that share a title. Lookups below give a row ID and
  // the title it has now.
  const NameClaims claims(Rows({{"same", "/a"}, {"same", "/b"}}));
  EXPECT_EQ(claims.BaseNameOf(RowId{1}, "same"), "same");
  EXPECT_EQ(claims.BaseNameOf(RowId{2}, "same"), "same (2)");
  // A title changed since the press, or a row the press never listed,
  // names its file as it stands.
  EXPECT_EQ(claims.BaseNameOf(RowId{2}, "renamed"), "renamed");
  // Row 3 was never listed, so no claim applies to it. Its own title is returned even though row 1
  // claimed that name.
  EXPECT_EQ(claims.BaseNameOf(RowId{3}, "same"), "same");
}

}  // namespace
}  // namespace vexa
