/*
 * Checks how a request is put together before it is sent. ComposeRequest turns an address and
 * HttpRequestOptions into header text, an agent, a method index, a security flag, proxy text and a
 * cookie switch. ServerPort, MethodVerb, ProxyForScheme and IsHttpProxy cover the port, verb and
 * proxy choices. With completion on, the header text gets the Accept, Referer and Accept-Language
 * defaults it lacks, and a POST also gets a form Content-Type. Cookies follow all of these as one
 * Cookie line.
 */
#include "http/request/request_composition.h"

#include <gtest/gtest.h>

#include "gallery/page_patterns.h"
#include "http/request/proxy_list.h"
#include "tests/support/case_name.h"

namespace vexa {
namespace {

constexpr const char* kUrl = "http://site.example/works/7";
// The tail that completion adds after the Accept line: a Referer set to the requested address, and
// the default Accept-Language.
const Text kDefaultsOf = "\r\nReferer: http://site.example/works/7\r\nAccept-Language: zh-cn";
// The agent expected when the page header text is passed in, as in the QueriesOwnCall row.
const Text kChromeAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/78.0.3904.108 Safari/537.36 QIHU 360SE";

// The options take cookie texts by pointer, so these live at namespace scope, where they outlast
// the rows that point at them.
Text cookiesA1 = "a=1";
Text cookiesNamed = "Cookie: a=1";
Text cookiesEmpty;

struct ComposeCase {
  const char* name;
  HttpRequestOptions options;
  Text headers;
  Text agent;
};

class ComposeRequestTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeRequestTest, HeaderTextAndAgent) {
  const ComposedRequest request = ComposeRequest(kUrl, GetParam().options);
  EXPECT_EQ(request.headers, GetParam().headers);
  EXPECT_EQ(request.agent, GetParam().agent);
}

// Without completion, a cookie line still begins with CRLF, even after empty header text, and a
// "Cookie: " the caller already wrote is not doubled. A caller's Content-Type, or an
// accept-language line in lower case, stops that default from being added. When names are not
// normalised, the agent is everything after the first colon of the whole text, so "Accept:
// a\r\nuser-agent: X" gives "a\r\nuser-agent: X". When names are normalised, a User-Agent name
// found anywhere, even inside a value, supplies the trimmed text after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeRequestTest,
    testing::Values(
        ComposeCase{"QueriesOwnCall",
                    {.headers = Text(PageRequestHeaders)},
                    Text(PageRequestHeaders) + kDefaultsOf,
                    kChromeAgent},
        ComposeCase{
            "PostDefaults",
            {.method = 1},
            "Accept: */*" + kDefaultsOf + "\r\nContent-Type: application/x-www-form-urlencoded",
            Text(DefaultAgent)},
        ComposeCase{"PostKeepsItsContentType",
                    {.method = 1, .headers = "content-type: text/plain"},
                    "Content-Type: text/plain\r\nAccept: */*" + kDefaultsOf,
                    Text(DefaultAgent)},
        ComposeCase{"CompleteOffWithCookiesBeginsWithCrLf",
                    {.cookies = &cookiesA1, .completeHeaders = false},
                    "\r\nCookie: a=1",
                    Text(DefaultAgent)},
        ComposeCase{"CookiesCarryingTheirOwnName",
                    {.cookies = &cookiesNamed, .completeHeaders = false},
                    "\r\nCookie: a=1",
                    Text(DefaultAgent)},
        ComposeCase{"CookiesAfterTheDefaults",
                    {.cookies = &cookiesA1},
                    "Accept: */*" + kDefaultsOf + "\r\nCookie: a=1",
                    Text(DefaultAgent)},
        ComposeCase{"CookiesGivenEmptyAddNoLine",
                    {.cookies = &cookiesEmpty},
                    "Accept: */*" + kDefaultsOf,
                    Text(DefaultAgent)},
        ComposeCase{"AcceptLanguagePresent",
                    {.headers = "accept-language: en"},
                    "Accept-Language: en\r\nAccept: */*\r\nReferer: http://site.example/works/7",
                    Text(DefaultAgent)},
        ComposeCase{"AcceptLanguagePresentInLowerCase",
                    {.headers = "accept-language: en", .normalizeNames = false},
                    "accept-language: en\r\nAccept: */*\r\nReferer: http://site.example/works/7",
                    Text(DefaultAgent)},
        ComposeCase{"RefererGivenIsKept",
                    {.headers = "Referer: x", .completeHeaders = false},
                    "Referer: x",
                    Text(DefaultAgent)},
        ComposeCase{"EmptyTextWithoutCompletionStaysEmpty",
                    {.completeHeaders = false},
                    "",
                    Text(DefaultAgent)},
        ComposeCase{"NamesNormalised",
                    {.headers = "x-token: a\r\nno colon", .completeHeaders = false},
                    "X-Token: a",
                    Text(DefaultAgent)},
        ComposeCase{"AgentAfterFirstColonWhenNotNormalised",
                    {.headers = "user-agent: X", .completeHeaders = false, .normalizeNames = false},
                    "user-agent: X",
                    "X"},
        ComposeCase{"AgentFallbackTakesTheWholeTextAfterItsFirstColon",
                    {.headers = "Accept: a\r\nuser-agent: X",
                     .completeHeaders = false,
                     .normalizeNames = false},
                    "Accept: a\r\nuser-agent: X",
                    "a\r\nuser-agent: X"},
        ComposeCase{"AgentLineFoundWhenNormalised",
                    {.headers = "user-agent:  X \r\naccept: y", .completeHeaders = false},
                    "User-Agent:  X \r\nAccept: y",
                    "X"},
        ComposeCase{"AgentMentionedInAValue",
                    {.headers = "X-Note: User-Agent: Y", .completeHeaders = false},
                    "X-Note: User-Agent: Y",
                    "Y"}),
    testing_support::CaseName());

// Any change to the bytes of the page header text changes this count.
TEST(ComposeRequestTest, PageHeaderTextIs260Bytes) { EXPECT_EQ(PageRequestHeaders.size(), 260U); }

// Indexes 0 to 7 name verbs, and any other index, such as 8 or -1, becomes 0, which is GET, both
// in the composed request and in MethodVerb.
TEST(ComposeRequestTest, MethodOutsideTheTableIsGet) {
  EXPECT_EQ(ComposeRequest(kUrl, {.method = 8}).method, 0);
  EXPECT_EQ(ComposeRequest(kUrl, {.method = -1}).method, 0);
  EXPECT_EQ(ComposeRequest(kUrl, {.method = 7}).method, 7);
  EXPECT_EQ(MethodVerb(8), "GET");
  EXPECT_EQ(MethodVerb(-1), "GET");
  EXPECT_EQ(MethodVerb(2), "HEAD");
  EXPECT_EQ(MethodVerb(7), "CONNECT");
  // Only POST gets a default Content-Type, so a clamped index must not.
  EXPECT_EQ(ComposeRequest(kUrl, {.method = 8}).headers, "Accept: */*" + kDefaultsOf);
}

TEST(ComposeRequestTest, SecureByTheFirstEightBytes) {
  EXPECT_TRUE(ComposeRequest("HTTPS://x.example/", {}).secure);
  EXPECT_FALSE(ComposeRequest("httpsite.example/x", {}).secure);
  EXPECT_FALSE(ComposeRequest("x.example/?https://", {}).secure);
}

TEST(ComposeRequestTest, PortZeroIsTheSchemesDefault) {
  // An empty port after the colon gives the default for the flag passed, 80 or 443, while a port
  // that is written out is taken as it is.
  EXPECT_EQ(ServerPort("http://x.example:/a", false), 80);
  EXPECT_EQ(ServerPort("https://x.example:/a", true), 443);
  EXPECT_EQ(ServerPort("http://x.example:8080/a", false), 8080);
  // The address parts choose 443 by the first five bytes alone.
  EXPECT_EQ(ServerPort("httpsite.example/x", false), 443);
}

// An unset option leaves the cookie merge on, and only an explicit false turns it off.
TEST(ComposeRequestTest, SwitchesOmittedAreTrue) {
  EXPECT_TRUE(ComposeRequest(kUrl, {}).mergeCookies);
  EXPECT_FALSE(ComposeRequest(kUrl, {.mergeCookies = false}).mergeCookies);
}

TEST(ComposeRequestTest, ProxyTextBySecurity) {
  // For a plain http address the proxy is passed on as an "http=" entry, so it serves http only.
  // An https address takes the proxy text as written, and no proxy gives empty text.
  EXPECT_EQ(ComposeRequest("http://x/", {.proxy = "p:8"}).proxy, "http=p:8");
  EXPECT_EQ(ComposeRequest("https://x/", {.proxy = "p:8"}).proxy, "p:8");
  EXPECT_EQ(ComposeRequest("http://x/", {}).proxy, "");
}

// One lookup row: the proxy list, the scheme asked for, and the proxy expected, which is empty
// when the scheme goes direct.
struct ProxyCase {
  const char* name;
  const char* list;
  const char* scheme;
  const char* proxy;
};

class ProxyForSchemeTest : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyForSchemeTest, ChoosesTheEntry) {
  EXPECT_EQ(ProxyForScheme(GetParam().list, GetParam().scheme), GetParam().proxy);
}

// A proxy written with a socks scheme and "://", in any case, does not take absolute targets. Host
// names that only begin with "socks" still count as http proxies, and empty text is no proxy.
TEST(ProxyForSchemeTest, OnlyHttpProxiesTakeAbsoluteTargets) {
  EXPECT_TRUE(IsHttpProxy("p:8"));
  EXPECT_TRUE(IsHttpProxy("http://p:8"));
  EXPECT_FALSE(IsHttpProxy("socks4://s:2"));
  EXPECT_FALSE(IsHttpProxy("SOCKS5h://s:2"));
  EXPECT_TRUE(IsHttpProxy("socksproxy.corp:3128"));
  EXPECT_TRUE(IsHttpProxy("socks-gw.lan:8080"));
  EXPECT_FALSE(IsHttpProxy("SOCKS5://s:2"));
  EXPECT_FALSE(IsHttpProxy(""));
}

// Entries are split on blanks and semicolons, and scheme names match in any case. An entry for the
// scheme asked for comes first, then a plain entry, then a socks entry, which comes back as a
// socks4 address. A "socks=" inside an http entry is read the same way, and a list with no entries
// goes direct.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyForSchemeTest,
    testing::Values(ProxyCase{"PlainServesHttp", "p:8", "http", "p:8"},
                    ProxyCase{"PlainServesHttps", "p:8", "https", "p:8"},
                    ProxyCase{"HttpEntryServesHttp", "http=p:8", "http", "p:8"},
                    ProxyCase{"HttpEntryLeavesHttpsDirect", "http=p:8", "https", ""},
                    ProxyCase{"SchemeEntryWinsOverPlain", "q:9 https=p:8", "https", "p:8"},
                    ProxyCase{"SemicolonsSeparate", "http=a:1;https=b:2", "https", "b:2"},
                    ProxyCase{"SchemeNameCaseIgnored", "HTTP=p:8", "http", "p:8"},
                    ProxyCase{"KeepsAProxyScheme", "http=http://p:8", "http", "http://p:8"},
                    ProxyCase{"SocksServesHttps", "socks=s:2", "https", "socks4://s:2"},
                    ProxyCase{"SocksInsideTheHttpEntry", "http=socks=s:2", "http", "socks4://s:2"},
                    ProxyCase{"SocksNameCaseIgnored", "SOCKS=s:2", "http", "socks4://s:2"},
                    ProxyCase{"SchemeEntryWinsOverSocks", "socks=s:2 https=p:8", "https", "p:8"},
                    ProxyCase{"SocksServesTheOtherScheme", "https=p:8 socks=s:2", "http",
                              "socks4://s:2"},
                    ProxyCase{"PlainWinsOverSocks", "socks=s:2;q:9", "https", "q:9"},
                    ProxyCase{"EmptyListIsDirect", "", "http", ""},
                    ProxyCase{"OnlySeparators", " ; ", "http", ""}),
    testing_support::CaseName());

}  // namespace
}  // namespace vexa
