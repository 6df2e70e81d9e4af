/*
 * Checks the cookie rules on their own: ReadSetCookie turns one Set-Cookie line and the origin of
 * its request into a Cookie or nothing, and CookieGoesTo decides whether a stored cookie goes with
 * a request to an origin. Stored writes a read cookie as one comparable text, and OriginOf splits
 * a test address into the CookieOrigin that both calls take. The tables cover parsing, default
 * paths, the Domain, Secure and prefix rules, expiry and the length limits.
 */
#include "http/cookies/cookie_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

// Expiries are measured from this time, so Max-Age=60 prints as until 1000060.
constexpr std::int64_t kNow = 1'000'000;

// What a Set-Cookie line stores, as one text: name=value domain path, then
// "host-only", "secure" and the expiry as they apply; "ignored" for nothing.
std::string Stored(const std::optional<Cookie>& cookie) {
  // A refused line reads as ignored, so refused and accepted lines compare in one string column.
  if (!cookie) {
    return "ignored";
  }
  std::string text = cookie->name + "=" + cookie->value + " " + cookie->domain + " " + cookie->path;
  if (cookie->hostOnly) {
    text += " host-only";
  }
  if (cookie->secure) {
    text += " secure";
  }
  if (cookie->expiresAt != kSessionCookie) {
    // A session cookie prints no expiry at all. An expiry not after kNow prints as expired rather
    // than as its number, so cases need not know what time a past date maps to.
    text += cookie->expiresAt <= kNow ? " expired" : " until " + std::to_string(cookie->expiresAt);
  }
  return text;
}

// An address's scheme, host and path as a request's cookies see them.
CookieOrigin OriginOf(const std::string& url) {
  const std::size_t hostStart = url.find("//") + 2;
  const std::size_t pathStart = url.find('/', hostStart);
  return CookieOrigin{url.substr(hostStart, pathStart - hostStart), url.substr(pathStart),
                      url.starts_with("https:")};
}

struct SetCookieCase {
  const char* name;
  std::string line;
  const char* url;  // scheme, host and path of the answer's request
  // Max-Age counts from kNow and outranks Expires. A zero or negative Max-Age, or a past date,
  // reads as expired, and an unreadable Max-Age or date leaves a session cookie.
  const char* stored;
};

class SetCookieTest : public testing::TestWithParam<SetCookieCase> {};

TEST_P(SetCookieTest, StoresWhatTheRulesAllow) {
  EXPECT_EQ(Stored(ReadSetCookie(GetParam().line, OriginOf(GetParam().url), kNow)),
            GetParam().stored);
}

// Names and values are trimmed of spaces, and the default path is the request path up to its last
// slash; a Path not starting with / falls back to that default. A Domain drops its leading dot, is
// lower-cased and clears host-only. Public suffixes, other sites, partial labels and partial
// addresses are refused unless the domain names the host itself, which then stays host-only.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetCookieTest,
    testing::Values(
        SetCookieCase{"Plain", " sid = abc ; path=/", "http://a.example/x/y",
                      "sid=abc a.example / host-only"},
        SetCookieCase{"DefaultPathIsTheDirectory", "sid=1", "http://a.example/x/y/z.jpg",
                      "sid=1 a.example /x/y host-only"},
        SetCookieCase{"DefaultPathAtTheRoot", "sid=1; Path=relative", "http://a.example/z.jpg",
                      "sid=1 a.example / host-only"},
        SetCookieCase{"EmptyValue", "sid=", "http://a.example/", "sid= a.example / host-only"},
        SetCookieCase{"NoEquals", "sid", "http://a.example/", "ignored"},
        SetCookieCase{"NoName", "=1", "http://a.example/", "ignored"},
        SetCookieCase{"TabInName", "s\tid=1", "http://a.example/", "ignored"},
        SetCookieCase{"ControlByte", std::string("sid=a\x01z"), "http://a.example/", "ignored"},
        SetCookieCase{"LineFeed", "sid=a\nSet-Cookie: b=1", "http://a.example/", "ignored"},
        SetCookieCase{"TabIsAllowed", "sid=a\tz", "http://a.example/",
                      "sid=a\tz a.example / host-only"},
        SetCookieCase{"DomainAboveTheHost", "sid=1; Domain=.Example.COM", "http://a.example.com/",
                      "sid=1 example.com /"},
        SetCookieCase{"DomainOfTheHost", "sid=1; Domain=a.example.com", "http://a.example.com/",
                      "sid=1 a.example.com /"},
        SetCookieCase{"DomainOfAnotherSite", "sid=1; Domain=b.example.com", "http://a.example.com/",
                      "ignored"},
        SetCookieCase{"DomainNotWholeLabels", "sid=1; Domain=ample.com", "http://a.example.com/",
                      "ignored"},
        SetCookieCase{"PublicSuffix", "sid=1; Domain=com", "http://example.com/", "ignored"},
        SetCookieCase{"PublicSuffixOfTwoLabels", "sid=1; Domain=co.uk", "http://a.example.co.uk/",
                      "ignored"},
        SetCookieCase{"PublicSuffixNamingItselfIsHostOnly", "sid=1; Domain=co.uk", "http://co.uk/",
                      "sid=1 co.uk / host-only"},
        SetCookieCase{"SecondLeadingDot", "sid=1; Domain=..example.com", "http://a.b.example.com/",
                      "ignored"},
        SetCookieCase{"AddressNamingItself", "sid=1; Domain=127.0.0.1", "http://127.0.0.1/",
                      "sid=1 127.0.0.1 / host-only"},
        SetCookieCase{"EmptyDomainIgnored", "sid=1; Domain=", "http://a.example/",
                      "sid=1 a.example / host-only"},
        SetCookieCase{"AddressOnlyForItself", "sid=1; Domain=0.0.1", "http://127.0.0.1/",
                      "ignored"},
        SetCookieCase{"SecureFromHttps", "sid=1; Secure", "https://a.example/",
                      "sid=1 a.example / host-only secure"},
        SetCookieCase{"SecureFromHttp", "sid=1; Secure", "http://a.example/", "ignored"},
        SetCookieCase{"SecurePrefixWithoutSecure", "__Secure-id=1", "https://a.example/",
                      "ignored"},
        SetCookieCase{"HostPrefixWithDomain", "__Host-id=1; Secure; Path=/; Domain=a.example",
                      "https://a.example/", "ignored"},
        SetCookieCase{"HostPrefixWithoutPath", "__Host-id=1; Secure", "https://a.example/",
                      "ignored"},
        SetCookieCase{"HostPrefixKept", "__Host-id=1; Secure; Path=/", "https://a.example/",
                      "__Host-id=1 a.example / host-only secure"},
        SetCookieCase{"MaxAge", "sid=1; Max-Age=60", "http://a.example/",
                      "sid=1 a.example / host-only until 1000060"},
        SetCookieCase{"MaxAgeZero", "sid=1; Max-Age=0", "http://a.example/",
                      "sid=1 a.example / host-only expired"},
        SetCookieCase{"MaxAgeNegative", "sid=1; Max-Age=-1", "http://a.example/",
                      "sid=1 a.example / host-only expired"},
        SetCookieCase{"MaxAgeNotANumberIgnored", "sid=1; Max-Age=soon", "http://a.example/",
                      "sid=1 a.example / host-only"},
        SetCookieCase{"MaxAgeBeatsExpires",
                      "sid=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
                      "http://a.example/", "sid=1 a.example / host-only until 1000060"},
        SetCookieCase{"UnreadableDateIgnored", "sid=1; Expires=someday", "http://a.example/",
                      "sid=1 a.example / host-only"},
        SetCookieCase{"PastDate", "sid=1; expires=Thu, 01 Jan 1970 00:00:01 GMT",
                      "http://a.example/", "sid=1 a.example / host-only expired"},
        SetCookieCase{"FutureDate", "sid=1; Expires=Sun, 09 Sep 2001 01:46:40 GMT",
                      "http://a.example/", "sid=1 a.example / host-only until 1000000000"}),
    testing_support::CaseName());

// Both limits are exact. A Set-Cookie line of kLongestSetCookie characters is read, and one a
// character longer is refused. Name and value together reach kLongestCookiePair characters in the
// accepted pair and one more in the refused one.
TEST(SetCookieTest, LinesAndPairsUpToTheLongest) {
  const CookieOrigin origin{"a.example", "/", false};
  const std::string line = "n=1; Path=/";
  EXPECT_TRUE(
      ReadSetCookie(line + std::string(kLongestSetCookie - line.size(), 'p'), origin, kNow));
  EXPECT_FALSE(
      ReadSetCookie(line + std::string(kLongestSetCookie - line.size() + 1, 'p'), origin, kNow));
  EXPECT_TRUE(ReadSetCookie("n=" + std::string(kLongestCookiePair - 1, 'v'), origin, kNow));
  EXPECT_FALSE(ReadSetCookie("n=" + std::string(kLongestCookiePair, 'v'), origin, kNow));
}

struct GoesCase {
  const char* name;
  const char* setBy;  // the address that set "sid=1" with the attributes
  const char* attributes;
  const char* to;
  bool goes;
};

class CookieGoesTest : public testing::TestWithParam<GoesCase> {};

TEST_P(CookieGoesTest, ToItsHostsAndPaths) {
  // Each attributes text starts with its own separator, so an empty one gives the bare sid=1 set
  // from setBy.
  const std::optional<Cookie> cookie =
      ReadSetCookie(std::string("sid=1") + GetParam().attributes, OriginOf(GetParam().setBy), kNow);
  ASSERT_TRUE(cookie);
  // Host-only cookies go to their host alone, and Domain cookies go to subdomains on whole labels.
  // Paths match themselves and the paths below them on slash boundaries, and Secure cookies go
  // only to https.
  EXPECT_EQ(CookieGoesTo(*cookie, OriginOf(GetParam().to)), GetParam().goes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieGoesTest,
    testing::Values(
        GoesCase{"SameHost", "http://a.example/", "", "http://a.example/p.jpg", true},
        GoesCase{"HostOnlyNotToSubdomain", "http://a.example/", "", "http://b.a.example/", false},
        GoesCase{"DomainToSubdomain", "http://a.example/", "; Domain=a.example",
                 "http://b.a.example/", true},
        GoesCase{"DomainNotToALongerName", "http://a.example/", "; Domain=a.example",
                 "http://ba.example/", false},
        GoesCase{"PathAndBelow", "http://a.example/", "; Path=/docs", "http://a.example/docs/x",
                 true},
        GoesCase{"PathItself", "http://a.example/", "; Path=/docs", "http://a.example/docs", true},
        GoesCase{"PathNotAPrefixOfAName", "http://a.example/", "; Path=/docs",
                 "http://a.example/docsets", false},
        GoesCase{"SecureToHttps", "https://a.example/", "; Secure", "https://a.example/", true},
        GoesCase{"SecureNotToHttp", "https://a.example/", "; Secure", "http://a.example/", false}),
    testing_support::CaseName());

}  // namespace
}  // namespace vexa
