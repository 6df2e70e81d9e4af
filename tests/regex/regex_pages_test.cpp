// The program's patterns over whole pages: hostile and minified pages give
// exactly the matches that are there, and many searches at once each get
// every entry of their page.
#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include "gallery/page_patterns.h"
#include "tests/support/album_pages.h"
#include "tests/support/case_name.h"

#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vexa {
namespace {

using testing_support::EntryFields;
using testing_support::EntryLinesPage;
using testing_support::MinifiedAlbumPage;
using testing_support::Repeated;

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr int kEntries = 10000;
constexpr int kMinifiedEntries = 3000;

// One megabyte of title starts with blanks that never close.
const std::string kOpenTitles = Repeated("<h2 class=\" ", kMegabyte);

// Group 1 of every match.
std::vector<Text> FirstGroups(const RegexObject& regex) {
  std::vector<Text> groups;
  for (int match = 1; match <= regex.MatchCount(); ++match) {
    groups.push_back(regex.SubMatchText(match, 1));
  }
  return groups;
}

// The picture paths of the first `count` entries of a made page.
std::vector<Text> MadePaths(int count) {
  std::vector<Text> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(EntryFields(i).path);
  }
  return paths;
}

struct WholePageCase {
  const char* name;
  std::string_view pattern;
  std::string page;
  std::vector<Text> firstGroups;
};

// Lines of 3,000 bytes of title starts, each followed by a line with a title.
WholePageCase TitlesBetweenLongOpenLines() {
  const std::string block = Repeated("<h2 class=\"", 3000) + "\n<h2 class=\"a b</h2>\n";
  const std::string page = Repeated(block, kMegabyte);
  return {"TitlesBetweenLongOpenLines", TitlePattern, page,
          std::vector<Text>(page.size() / block.size(), "b")};
}

class WholePageTest : public testing::TestWithParam<WholePageCase> {};

TEST_P(WholePageTest, GivesExactlyTheMatchesThatAreThere) {
  const WholePageCase& row = GetParam();
  RegexObject regex;
  EXPECT_TRUE(regex.Search(row.pattern, row.page, false, true));
  const std::vector<Text> groups = FirstGroups(regex);
  EXPECT_EQ(groups.size(), row.firstGroups.size());
  EXPECT_TRUE(groups == row.firstGroups);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholePageTest,
    testing::Values(
        WholePageCase{"OpenTitles", TitlePattern, kOpenTitles, {}},
        WholePageCase{
            "AnchorsWithoutClass", WorkLinkPattern, Repeated("<a href=\" clas", kMegabyte), {}},
        WholePageCase{"AuthorSpansNeverClosed",
                      AuthorPattern,
                      Repeated("<span class=\"author_name\"> span>", kMegabyte),
                      {}},
        WholePageCase{"EntriesWithoutHeight",
                      EntryPattern,
                      Repeated("{\"img\":\"2019/11/1/x.jpg\",\"width\":1", kMegabyte),
                      {}},
        WholePageCase{"FallbackEntriesWithOpenText",
                      FallbackEntryPattern,
                      Repeated("{\"img\":\"1/x.jpg\",\"width\":1,\"text\":\"", kMegabyte),
                      {}},
        WholePageCase{"TitleBeforeOpenTitles",
                      TitlePattern,
                      "<h2 class=\"t\">a b</h2>\n" + kOpenTitles,
                      {"b"}},
        WholePageCase{"TitleAfterOpenTitles",
                      TitlePattern,
                      kOpenTitles + "\n<h2 class=\"title\">My Album</h2>",
                      {"Album"}},
        TitlesBetweenLongOpenLines(),
        WholePageCase{
            "MinifiedPageTitle", TitlePattern, MinifiedAlbumPage(kMinifiedEntries), {"Album"}},
        WholePageCase{"MinifiedPageEntries", EntryPattern, MinifiedAlbumPage(kMinifiedEntries),
                      MadePaths(kMinifiedEntries)}),
    testing_support::CaseName());

TEST(RegexPagesTest, ManySearchesAtOnceEachGetEveryRow) {
  constexpr int kSearches = 20;
  const std::string page = EntryLinesPage(kEntries, kMegabyte);
  std::vector<int> matchCounts(kSearches, -1);
  std::vector<int> rightRows(kSearches, -1);
  std::latch start(kSearches);
  std::vector<std::thread> searches;
  for (int s = 0; s < kSearches; ++s) {
    searches.emplace_back([&, s] {
      const Text ownPage = page;  // every album query converts a page of its own
      RegexObject regex;
      start.arrive_and_wait();
      regex.Search(EntryPattern, ownPage, false, true);
      int right = 0;
      for (int row = 1; row <= regex.MatchCount(); ++row) {
        const testing_support::MadeEntry entry = EntryFields(row - 1);
        right += regex.SubMatchText(row, 1) == entry.path &&
                 regex.SubMatchText(row, 2) == entry.width &&
                 regex.SubMatchText(row, 3) == entry.height;
      }
      matchCounts[s] = regex.MatchCount();
      rightRows[s] = right;
    });
  }
  for (std::thread& search : searches) {
    search.join();
  }
  EXPECT_EQ(matchCounts, std::vector<int>(kSearches, kEntries));
  EXPECT_EQ(rightRows, std::vector<int>(kSearches, kEntries));
}

TEST(RegexPagesTest, PatternBeyondTheAutomatonBudgetStillFindsItsMatch) {
  // `[ab]*a[ab]{20}` over a megabyte of random letters needs a new automaton
  // state for nearly every letter, far more than the budget holds; the
  // search goes on without the automaton. Its one match ends 21 letters after
  // the last "a" that has 20 letters after it.
  std::mt19937 random(20);
  std::string letters;
  for (std::size_t i = 0; i < kMegabyte; ++i) {
    letters.push_back(random() % 2 == 0 ? 'a' : 'b');
  }
  const std::size_t lastA = letters.rfind('a', letters.size() - 21);
  RegexObject regex;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(regex.Search("[ab]*a[ab]{20}", letters, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_TRUE(regex.MatchText(1) == letters.substr(0, lastA + 21));
}

}  // namespace
}  // namespace vexa
