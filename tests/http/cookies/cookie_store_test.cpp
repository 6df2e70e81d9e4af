/*
 * Checks the store that collects read cookies and builds the Cookie line of a request. Answer
 * reads each Set-Cookie line of one response with ReadSetCookie and hands the accepted cookies to
 * Take, along with whether the response came from a secure origin; CookieLineFor then builds the
 * line for an origin. Building a line marks the cookies in it as used. The bound tests rely on
 * this when they count, since the store drops its least recently used cookies beyond a limit per
 * domain and beyond a limit in all.
 */
#include "http/cookies/cookie_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "http/cookies/cookie_rules.h"
#include "tests/support/case_name.h"

namespace vexa {
namespace {

constexpr std::int64_t kNow = 1'000'000;

// Defaults to a plain http origin at the root path.
CookieOrigin Origin(const Text& host, bool secure = false, const Text& path = "/") {
  return CookieOrigin{host, path, secure};
}

// Takes in one answer from `origin` that sets each of the lines.
void Answer(CookieStore& store, const CookieOrigin& origin, const TextList& setCookies) {
  // Lines ReadSetCookie refuses are dropped here, so Take only sees cookies the rules allow.
  std::vector<Cookie> cookies;
  for (const Text& line : setCookies) {
    if (std::optional<Cookie> cookie = ReadSetCookie(line, origin, kNow)) {
      cookies.push_back(std::move(*cookie));
    }
  }
  // Take is told whether the answer came from a secure origin, which decides whether it may touch
  // Secure cookies.
  store.Take(cookies, origin.secure, kNow);
}

void Set(CookieStore& store, const Text& host, const Text& name, const Text& value = "1") {
  Answer(store, Origin(host), {name + "=" + value});
}

std::size_t CountFor(CookieStore& store, const Text& host) {
  const Text line = store.CookieLineFor(Origin(host), kNow);
  // Pairs are joined by "; ", so the count is the semicolons plus one, and an empty line means
  // none. Because this builds a real line, counting also marks the counted cookies as used.
  return line.empty() ? 0 : static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')) + 1;
}

struct AnswersCase {
  const char* name;
  std::vector<TextList> answers;  // from http://a.example/dir/page, in turn
  const char* sent;               // then to that address
};

class CookieStoreAnswersTest : public testing::TestWithParam<AnswersCase> {};

TEST_P(CookieStoreAnswersTest, TheLastWordOnAKeyCounts) {
  CookieStore store;
  // The path /dir/page makes /dir the default path of every cookie set here.
  const CookieOrigin origin = Origin("a.example", false, "/dir/page");
  for (const TextList& answer : GetParam().answers) {
    Answer(store, origin, answer);
  }
  EXPECT_EQ(store.CookieLineFor(origin, kNow), GetParam().sent);
}

// A later set with the same name and path replaces the value, and a Max-Age of 0 or a past date
// deletes it; a deletion on another path misses it. New cookies come after older ones, longer
// paths come first in the line, and a cookie already expired when set is never sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieStoreAnswersTest,
    testing::Values(
        AnswersCase{"NewValueReplaces", {{"sid=v1"}, {"sid=v2"}}, "sid=v2"},
        AnswersCase{"LaterInOneAnswerReplaces", {{"sid=v1", "sid=v2"}}, "sid=v2"},
        AnswersCase{"NewCookieJoinsAfterTheOlder", {{"b=2"}, {"a=1"}}, "b=2; a=1"},
        AnswersCase{"MaxAgeZeroDeletes", {{"sid=v1", "keep=1"}, {"sid=; Max-Age=0"}}, "keep=1"},
        AnswersCase{
            "PastDateDeletes", {{"sid=v1"}, {"sid=x; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}}, ""},
        AnswersCase{
            "DeletingOnAnotherPathLeavesIt", {{"sid=v1"}, {"sid=; Path=/; Max-Age=0"}}, "sid=v1"},
        AnswersCase{"OtherPathIsAnotherCookieLongerPathFirst",
                    {{"sid=root; Path=/"}, {"sid=dir"}},
                    "sid=dir; sid=root"},
        AnswersCase{"ExpiredAtSetIsNeverSent", {{"sid=v1; Max-Age=-5"}}, ""}),
    testing_support::CaseName());

// A plain origin can neither overwrite nor delete the Secure sid, though it can change plain. The
// plain line leaves sid out, and only the secure origin's deletion removes it.
TEST(CookieStoreTest, AnOriginThatIsNotSecureCannotTouchASecureCookie) {
  CookieStore store;
  Answer(store, Origin("a.example", true), {"sid=secret; Secure; Path=/", "plain=1; Path=/"});
  Answer(store, Origin("a.example"),
         {"sid=forged; Path=/", "sid=; Path=/; Max-Age=0", "plain=2; Path=/"});
  EXPECT_EQ(store.CookieLineFor(Origin("a.example", true), kNow), "sid=secret; plain=2");
  EXPECT_EQ(store.CookieLineFor(Origin("a.example"), kNow), "plain=2");
  Answer(store, Origin("a.example", true), {"sid=; Path=/; Max-Age=0"});
  EXPECT_EQ(store.CookieLineFor(Origin("a.example", true), kNow), "plain=2");
}

// Each forged cookie would be sent alongside a Secure cookie of the same name, one from a wider
// domain and one on a deeper path, so the store refuses both and the secure request sees only the
// good values.
TEST(CookieStoreTest, PlainHttpCannotShadowASecureCookieAboveOrBelow) {
  CookieStore store;
  Answer(store, Origin("www.example.com", true), {"sid=good; Secure; Path=/"});
  Answer(store, Origin("example.com", true), {"top=good; Secure; Domain=example.com; Path=/"});
  Answer(store, Origin("www.example.com"),
         {"sid=evil; Domain=example.com; Path=/account", "top=evil; Path=/account"});
  EXPECT_EQ(store.CookieLineFor(Origin("www.example.com", true, "/account"), kNow),
            "sid=good; top=good");
}

// Each of these hosts sets one cookie named after itself, host-only or for
// the domain above it.
struct HostCase {
  const char* name;
  const char* host;
  const char* sent;
};

class CookieStoreHostTest : public testing::TestWithParam<HostCase> {};

// Stored are host (host-only for a.example), wide (for the domain a.example, its leading dot
// dropped), deep (for b.a.example), other, and address (for ::1).
TEST_P(CookieStoreHostTest, SendsTheCookiesOfTheHostAndTheDomainsAboveIt) {
  CookieStore store;
  Set(store, "a.example", "host");
  Answer(store, Origin("a.example"), {"wide=1; Domain=.a.example"});
  Answer(store, Origin("b.a.example"), {"deep=1; Domain=b.a.example"});
  Set(store, "other.test", "other");
  Set(store, "::1", "address");
  EXPECT_EQ(store.CookieLineFor(Origin(GetParam().host), kNow), GetParam().sent);
}

// b.a.example gets wide and deep but not the host-only host cookie. The host example, above every
// cookie domain here, gets nothing.
INSTANTIATE_TEST_SUITE_P(Cases, CookieStoreHostTest,
                         testing::Values(HostCase{"Host", "a.example", "host=1; wide=1"},
                                         HostCase{"SubdomainNotHostOnly", "b.a.example",
                                                  "wide=1; deep=1"},
                                         HostCase{"OnlyWholeLabels", "xa.example", ""},
                                         HostCase{"DomainAbove", "example", ""},
                                         HostCase{"UnrelatedHost", "pictures.test", ""},
                                         HostCase{"Address", "::1", "address=1"}),
                         testing_support::CaseName());

TEST(CookieStoreTest, TheCookieLineStopsAtItsLongest) {
  CookieStore store;
  // Two pairs and their separator fill the line exactly.
  const Text value((kLongestCookieLine - 2 * 2 - 2) / 2, 'v');
  for (const char* name : {"a", "b", "c"}) {
    Set(store, "a.example", name, value);
  }
  // The third pair is left out whole rather than cut.
  const Text line = store.CookieLineFor(Origin("a.example"), kNow);
  EXPECT_EQ(line.size(), kLongestCookieLine);
  EXPECT_EQ(line, "a=" + value + "; b=" + value) << "the third would make it too long";
}

// The same per-domain limit, seen through the Cookie line: c0 was used least recently, and the
// newest cookie comes last in the line.
TEST(CookieStoreBoundTest, KeepsTheMostCookiesOfADomain) {
  CookieStore store;
  for (std::size_t i = 0; i < kMostCookiesPerDomain; ++i) {
    Set(store, "a.example", "c" + std::to_string(i));
  }
  Set(store, "b.example", "other");
  EXPECT_EQ(CountFor(store, "a.example"), kMostCookiesPerDomain);
  Set(store, "a.example", "newest");
  const Text line = store.CookieLineFor(Origin("a.example"), kNow);
  EXPECT_EQ(CountFor(store, "a.example"), kMostCookiesPerDomain);
  EXPECT_FALSE(line.starts_with("c0=")) << "the least recently used leaves";
  EXPECT_TRUE(line.ends_with("; newest=1"));
  EXPECT_EQ(store.CookieLineFor(Origin("b.example"), kNow), "other=1");
}

TEST(CookieStoreBoundTest, ASetAgainIsNewest) {
  CookieStore store;
  for (std::size_t i = 0; i < kMostCookiesPerDomain; ++i) {
    Set(store, "a.example", "c" + std::to_string(i));
  }
  Set(store, "a.example", "c0", "changed");
  Set(store, "a.example", "newest");
  const Text line = store.CookieLineFor(Origin("a.example"), kNow);
  EXPECT_NE(line.find("c0=changed"), Text::npos);
  // The changed c0 is kept but no longer leads the line, and c1 is dropped, so the line starts
  // with c2.
  EXPECT_TRUE(line.starts_with("c2=1; ")) << "c1 was the oldest";
}

TEST(CookieStoreBoundTest, KeepsTheMostCookiesInAll) {
  CookieStore store;
  // Filling whole domains to the per-domain limit brings the store to kMostCookies, so the new
  // cookie in last.example must drop one from d0.
  const std::size_t domains = kMostCookies / kMostCookiesPerDomain;
  const auto domain = [](std::size_t i) { return "d" + std::to_string(i) + ".example"; };
  for (std::size_t d = 0; d < domains; ++d) {
    TextList answer;
    for (std::size_t i = 0; i < kMostCookiesPerDomain; ++i) {
      answer.push_back("c" + std::to_string(i) + "=1");
    }
    Answer(store, Origin(domain(d)), answer);
  }
  const auto total = [&] {
    std::size_t count = CountFor(store, "last.example");
    for (std::size_t d = 0; d < domains; ++d) {
      count += CountFor(store, domain(d));
    }
    return count;
  };
  ASSERT_EQ(total(), kMostCookies);
  Set(store, "last.example", "newest");
  EXPECT_EQ(total(), kMostCookies);
  EXPECT_EQ(CountFor(store, domain(0)), kMostCookiesPerDomain - 1) << "the least recently used";
  EXPECT_EQ(CountFor(store, "last.example"), 1U);
  // Counting sends the cookies it counts: the first domain's were sent just
  // now, so the second's first cookie is the least recently used.
  Set(store, "later.example", "newer");
  // d0 keeps its count because the CountFor just above sent its cookies, so d1 loses one instead.
  EXPECT_EQ(CountFor(store, domain(0)), kMostCookiesPerDomain - 1);
  EXPECT_EQ(CountFor(store, domain(1)), kMostCookiesPerDomain - 1);
}

// A login cookie that every page request carries outlasts the many cookies
// that one page set later and no request has carried since.
TEST(CookieStoreBoundTest, ACookieInUseOutlastsLaterOnesUnused) {
  // sid is set on / from /login, then kMostCookiesPerDomain - 1 cookies under /x bring the domain
  // to its limit.
  CookieStore store;
  const auto at = [](const Text& path) { return Origin("a.example", false, path); };
  Answer(store, at("/login"), {"sid=s; Path=/"});
  TextList unused;
  for (std::size_t i = 0; i + 1 < kMostCookiesPerDomain; ++i) {
    unused.push_back("x" + std::to_string(i) + "=1; Path=/x");
  }
  Answer(store, at("/x/page"), unused);
  // Sending to /home carries only sid, which makes it more recently used than any x cookie.
  ASSERT_EQ(store.CookieLineFor(at("/home"), kNow), "sid=s");
  // One more cookie goes over the limit and drops x0, the least recently used, rather than sid,
  // the first one set.
  Answer(store, at("/y/page"), {"y=1; Path=/y"});
  EXPECT_EQ(store.CookieLineFor(at("/home"), kNow), "sid=s");
  // The longer path comes first, so y on /y precedes sid on /.
  EXPECT_EQ(store.CookieLineFor(at("/y/page"), kNow), "y=1; sid=s");
  const Text underX = store.CookieLineFor(at("/x/page"), kNow);
  EXPECT_TRUE(underX.starts_with("x1=1; x2=1; ")) << "x0 was the least recently used";
  EXPECT_TRUE(underX.ends_with("; x48=1; sid=s"));
  // Under /x the line holds x1 to x48 and sid, one less than the limit, since y is on /y; having
  // x48 as the last name fits a limit of 50 per domain.
  EXPECT_EQ(std::count(underX.begin(), underX.end(), ';') + 1, kMostCookiesPerDomain - 1);
}

}  // namespace
}  // namespace vexa
