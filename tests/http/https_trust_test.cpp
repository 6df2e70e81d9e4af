// What the certificate trust covers besides the hosts' own certificates: a
// redirect that would leave https for plain http, and a proxy reached over
// TLS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "http/file_download.h"
#include "tests/support/case_name.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tls_relay.h"

namespace vexa {
namespace {

using namespace testing_support;

// A server whose every answer redirects to `location`.
TestHttpServer::Script RedirectingTo(std::string location) {
  return [location](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 302 Found", "");
    reply.headerLines = {"Location: " + location};
    return reply;
  };
}

ScriptedReply Picture(const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "picture"); }

// A call to an https address that redirects to plain http, and whether the
// plain answer is taken, as the trust says.
struct DowngradeCase {
  const char* name;
  Call call;
  ServerTrust trust;
  bool followed;
};

void PrintTo(const DowngradeCase& row, std::ostream* out) { *out << row.name; }

class DowngradeTest : public testing::TestWithParam<DowngradeCase> {};

TEST_P(DowngradeTest, AnHttpsAddressLeadsToPlainHttpOnlyWithChecksOff) {
  const DowngradeCase& row = GetParam();
  TestHttpServer plain(Picture);
  TestHttpServer behindTls(RedirectingTo(plain.Url("/a.jpg")));
  TlsRelay secure(behindTls.Port());
  ASSERT_TRUE(secure.Running());
  const ScopedHttpTrust trust(TrustFor(row.trust, secure.CertificateFile()));

  const Fetched fetched = Fetch(row.call, secure.Url("/a.jpg"));
  EXPECT_EQ(behindTls.Requests().size(), 1U);
  EXPECT_EQ(plain.Requests().size(), row.followed ? 1U : 0U);
  EXPECT_EQ(fetched.whole, row.followed);
  EXPECT_EQ(fetched.body, row.followed ? "picture" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DowngradeTest,
    testing::Values(
        DowngradeCase{"PictureWithChecks", Call::Picture, ServerTrust::Bundle, false},
        DowngradeCase{"PictureWithChecksOff", Call::Picture, ServerTrust::ChecksOff, true},
        DowngradeCase{"PageWithChecks", Call::Page, ServerTrust::Bundle, false},
        DowngradeCase{"PageWithChecksOff", Call::Page, ServerTrust::ChecksOff, true}),
    CaseName());

class UpgradeTest : public testing::TestWithParam<Call> {};

TEST_P(UpgradeTest, APlainAddressMayLeadToHttps) {
  TestHttpServer behindTls(Picture);
  TlsRelay secure(behindTls.Port());
  ASSERT_TRUE(secure.Running());
  TestHttpServer plain(RedirectingTo(secure.Url("/a.jpg")));
  const ScopedHttpTrust trust(TrustFor(ServerTrust::Bundle, secure.CertificateFile()));

  const Fetched fetched = Fetch(GetParam(), plain.Url("/a.jpg"));
  EXPECT_TRUE(fetched.whole);
  EXPECT_EQ(fetched.body, "picture");
}

INSTANTIATE_TEST_SUITE_P(Cases, UpgradeTest, testing::Values(Call::Picture, Call::Page),
                         [](const testing::TestParamInfo<Call>& row) {
                           return row.param == Call::Picture ? "Picture" : "Page";
                         });

// Pictures through the environment's proxy, reached over TLS with a
// certificate that no authority signed, trusted as the row says.
class HttpsProxyTest : public testing::TestWithParam<ServerTrustCase> {};

TEST_P(HttpsProxyTest, AProxyReachedOverTlsIsTrustedAsTheHostsAre) {
  TestHttpServer proxy(Picture);
  TlsRelay secureProxy(proxy.Port());
  ASSERT_TRUE(secureProxy.Running());
  const ScopedHttpTrust trust(TrustFor(GetParam().trust, secureProxy.CertificateFile()));
  setenv("http_proxy", secureProxy.Url("").c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  int saved = 0;
  for (const char* url : {"http://pictures.example/1.jpg", "http://pictures.example/2.jpg"}) {
    const DownloadResult result = DownloadWholeFile(url);
    saved += result.complete && BodyText(result.body) == "picture" ? 1 : 0;
  }
  unsetenv("http_proxy");
  EXPECT_EQ(saved, GetParam().arrives ? 2 : 0);
  EXPECT_EQ(proxy.Requests().size(), GetParam().arrives ? 2U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpsProxyTest, testing::ValuesIn(kServerTrustCases), CaseName());

}  // namespace
}  // namespace vexa
