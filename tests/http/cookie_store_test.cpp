/*
 * Checks CookieStore through its two calls: Fold takes the cookie lines a transfer was given and
 * the lines it ended with, in libcurl's cookie file format, and merges the difference into the
 * store, while LinesFor returns the lines a host would be given. Each Fold case first loads the
 * store with a Fold from nothing, then folds one transfer and compares what a.example is given.
 * The host cases check domain matching, and the bound tests check that the store drops its oldest
 * cookies beyond a limit per domain and beyond a limit in all.
 */
#include "http/cookie_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

// A line in libcurl's cookie file format for the domain and the path /.
Text LineIn(const Text& domain, const Text& name, const Text& value = "1",
            const Text& expiry = "0") {
  // The tab-joined fields are, in order, domain, the FALSE subdomain flag, path, the FALSE secure
  // flag, expiry, name and value; in this format an expiry of 0 marks a session cookie.
  return domain + "\tFALSE\t/\tFALSE\t" + expiry + "\t" + name + "\t" + value;
}

// The same for the domain a.example.
Text Line(const Text& name, const Text& value, const Text& expiry = "0") {
  return LineIn("a.example", name, value, expiry);
}

// Expiries are judged against this time, so 999999 is already past and 2000000 is still ahead,
// which the expired cases rely on.
constexpr std::int64_t kNow = 1'000'000;

struct FoldCase {
  const char* name;
  TextList stored;  // what the store holds when the transfer ends
  TextList before;  // what the transfer was given
  TextList after;   // what it ended with
  // The lines a.example is given afterwards, compared as an ordered list.
  TextList result;
};

class CookieStoreFoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(CookieStoreFoldTest, TakesInOnlyWhatTheTransferChanged) {
  CookieStore store;
  // Folding from an empty before list makes every stored line count as set, so this load stands
  // for what other transfers left in the store.
  store.Fold({}, GetParam().stored, kNow);
  store.Fold(GetParam().before, GetParam().after, kNow);
  EXPECT_EQ(store.LinesFor("a.example"), GetParam().result);
}

// A line the transfer ended with unchanged from what it was given is not taken in, so it neither
// overwrites a newer stored value nor brings back a deleted cookie. A cookie is keyed by domain,
// path and name, and the #HttpOnly_ mark leaves the key alone. Of two given lines with one key,
// the later one is what the transfer is compared with.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieStoreFoldTest,
    testing::Values(FoldCase{"UnchangedCopyLeavesANewerValue",
                             {Line("sid", "v2")},
                             {Line("sid", "v1")},
                             {Line("sid", "v1")},
                             {Line("sid", "v2")}},
                    FoldCase{"UnchangedCopyDoesNotComeBackAfterADeletion",
                             {},
                             {Line("sid", "v1")},
                             {Line("sid", "v1")},
                             {}},
                    FoldCase{"ChangedValueReplaces",
                             {Line("sid", "v2")},
                             {Line("sid", "v1")},
                             {Line("sid", "v3")},
                             {Line("sid", "v3")}},
                    FoldCase{"NewCookieJoins",
                             {Line("a", "1")},
                             {},
                             {Line("b", "2")},
                             {Line("a", "1"), Line("b", "2")}},
                    FoldCase{
                        "DeletedCookieLeaves", {Line("sid", "v2")}, {Line("sid", "v1")}, {}, {}},
                    FoldCase{"ExpiredCopyLeavesWhenUnchangedInTheStore",
                             {Line("sid", "v1", "999999")},
                             {Line("sid", "v1", "999999")},
                             {},
                             {}},
                    FoldCase{"ExpiredCopyLeavesANewerValue",
                             {Line("sid", "v2", "2000000")},
                             {Line("sid", "v1", "999999")},
                             {},
                             {Line("sid", "v2", "2000000")}},
                    FoldCase{"KeptChangedNewAndDeletedInOneAnswer",
                             {Line("a", "v0"), Line("b", "v1"), Line("d", "1")},
                             {Line("a", "v1"), Line("b", "v1"), Line("d", "1")},
                             {Line("a", "v1"), Line("b", "v2"), Line("c", "1")},
                             {Line("a", "v0"), Line("b", "v2"), Line("c", "1")}},
                    FoldCase{"LaterOfTwoGivenLinesOfOneKeyCounts",
                             {Line("sid", "v2")},
                             {Line("sid", "v1"), Line("sid", "v2")},
                             {Line("sid", "v2")},
                             {Line("sid", "v2")}},
                    FoldCase{"HttpOnlyMarkKeepsTheKey",
                             {Line("sid", "v1")},
                             {},
                             {"#HttpOnly_" + Line("sid", "v9")},
                             {"#HttpOnly_" + Line("sid", "v9")}},
                    FoldCase{"OtherPathIsAnotherCookie",
                             {"a.example\tFALSE\t/x\tFALSE\t0\tsid\tv1"},
                             {},
                             {Line("sid", "v2")},
                             {Line("sid", "v2"), "a.example\tFALSE\t/x\tFALSE\t0\tsid\tv1"}}),
    testing_support::CaseName());

// The store holds a cookie in each of these domains, named after it.
const TextList kDomains = {"a.example", ".example", "b.a.example", "other.test", "::1"};

// Each case lists the expected domains in the order LinesFor gives them, most specific first,
// which need not be the order of kDomains.
struct HostCase {
  const char* name;
  const char* host;
  TextList domains;  // those whose cookies the host is given
};

class CookieStoreHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(CookieStoreHostTest, GivesTheCookiesOfTheHostAndTheDomainsAboveIt) {
  CookieStore store;
  TextList all;
  // Each cookie is named "in" plus its domain, so a returned line shows where it came from; all of
  // them are loaded in one Fold.
  for (const Text& domain : kDomains) {
    all.push_back(LineIn(domain, "in" + domain));
  }
  store.Fold({}, all, kNow);
  TextList expected;
  for (const Text& domain : GetParam().domains) {
    expected.push_back(LineIn(domain, "in" + domain));
  }
  EXPECT_EQ(store.LinesFor(GetParam().host), expected);
}

// Matching ignores case and works on whole labels, so xa.example gets nothing of a.example. The
// cookie for .example goes to example itself, and a bracketed IPv6 host matches the domain ::1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieStoreHostTest,
    testing::Values(HostCase{"Host", "a.example", {"a.example", ".example"}},
                    HostCase{"Subdomain", "b.a.example", {"b.a.example", "a.example", ".example"}},
                    HostCase{
                        "CaseIgnored", "B.A.Example", {"b.a.example", "a.example", ".example"}},
                    HostCase{"OnlyWholeLabels", "xa.example", {".example"}},
                    HostCase{"ParentOfACookieDomain", "example", {".example"}},
                    HostCase{"UnrelatedHost", "pictures.test", {}},
                    HostCase{"IpV6InBrackets", "[::1]", {"::1"}}),
    testing_support::CaseName());

// Sets one cookie, as a transfer that was given none would.
void Set(CookieStore& store, const Text& domain, const Text& name, const Text& value = "1") {
  store.Fold({}, {LineIn(domain, name, value)}, kNow);
}

// The names of the cookies the host is given.
std::vector<Text> NamesFor(const CookieStore& store, const Text& host) {
  // The name is the field between the last two tabs. For a.example\tFALSE\t/\tFALSE\t0\tc0\t1,
  // valueTab is the tab before 1 and nameTab is the tab before c0, giving c0.
  std::vector<Text> names;
  for (const Text& line : store.LinesFor(host)) {
    const std::size_t valueTab = line.rfind('\t');
    const std::size_t nameTab = line.rfind('\t', valueTab - 1);
    names.push_back(line.substr(nameTab + 1, valueTab - nameTab - 1));
  }
  return names;
}

// Filling a.example to the limit and then adding one more must drop only its oldest cookie, c0.
// The cookie in b.example shows the limit is counted per domain and that other domains lose
// nothing.
TEST(CookieStoreBoundTest, KeepsTheMostCookiesOfADomain) {
  CookieStore store;
  for (std::size_t i = 0; i < kMostCookiesPerDomain; ++i) {
    Set(store, "a.example", "c" + std::to_string(i));
  }
  Set(store, "b.example", "other");
  EXPECT_EQ(store.LinesFor("a.example").size(), kMostCookiesPerDomain);
  Set(store, "a.example", "newest");
  const std::vector<Text> names = NamesFor(store, "a.example");
  ASSERT_EQ(names.size(), kMostCookiesPerDomain);
  EXPECT_EQ(std::count(names.begin(), names.end(), "c0"), 0) << "the oldest leaves";
  EXPECT_EQ(std::count(names.begin(), names.end(), "newest"), 1);
  EXPECT_EQ(NamesFor(store, "b.example"), std::vector<Text>{"other"});
}

// Setting c0 again makes it the newest, so the next cookie over the limit drops c1 instead.
TEST(CookieStoreBoundTest, ASetAgainIsNewest) {
  CookieStore store;
  for (std::size_t i = 0; i < kMostCookiesPerDomain; ++i) {
    Set(store, "a.example", "c" + std::to_string(i));
  }
  Set(store, "a.example", "c0", "changed");
  Set(store, "a.example", "newest");
  const std::vector<Text> names = NamesFor(store, "a.example");
  EXPECT_EQ(std::count(names.begin(), names.end(), "c0"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "c1"), 0);
}

TEST(CookieStoreBoundTest, KeepsTheMostCookiesInAll) {
  CookieStore store;
  // Whole domains filled to the per-domain limit bring the store to kMostCookies, as the ASSERT
  // below requires. One cookie in a fresh domain then has to drop the oldest cookie of all, which
  // is in d0.
  const std::size_t domains = kMostCookies / kMostCookiesPerDomain;
  const auto domain = [](std::size_t i) { return "d" + std::to_string(i) + ".example"; };
  for (std::size_t d = 0; d < domains; ++d) {
    TextList lines;
    for (std::size_t i = 0; i < kMostCookiesPerDomain; ++i) {
      lines.push_back(LineIn(domain(d), "c" + std::to_string(i)));
    }
    store.Fold({}, lines, kNow);
  }
  // Sums the lines of every domain the test set.
  const auto total = [&] {
    std::size_t count = store.LinesFor("last.example").size();
    for (std::size_t d = 0; d < domains; ++d) {
      count += store.LinesFor(domain(d)).size();
    }
    return count;
  };
  ASSERT_EQ(total(), kMostCookies);
  Set(store, "last.example", "newest");
  EXPECT_EQ(total(), kMostCookies);
  EXPECT_EQ(store.LinesFor(domain(0)).size(), kMostCookiesPerDomain - 1) << "the oldest leaves";
  EXPECT_EQ(store.LinesFor("last.example").size(), 1U);
}

}  // namespace
}  // namespace vexa
