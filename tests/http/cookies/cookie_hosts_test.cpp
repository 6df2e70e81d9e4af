// Which cookies of the process's store go to which host, with the loopback
// server standing in for named hosts as their proxy: a request carries the
// cookies of its host and of the domains above it, and a redirect to another
// host brings that host's cookies along.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "http/cookies/cookie_store.h"
#include "http/file_download.h"
#include "http/http_request.h"
#include "tests/support/case_name.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/test_http_server.h"
#include "text/text.h"

namespace vexa {
namespace {

using namespace testing_support;

// Answers "/set-NAME" with the cookie NAME=1 for its host, "/wide-NAME" with
// NAME=1 for the domain above its host, "/fill-N" with N cookies f0=1 ... for
// the path of its folder, and "/moved-HOST" with a redirect to the picture of
// HOST; anything else with a picture. As the proxy for https,
// it answers CONNECT with a cookie.
ScriptedReply NamedHosts(const RecordedRequest& request) {
  if (request.Method() == "CONNECT") {
    // A proxy that sets a cookie of its own with the tunnel, then closes it,
    // so the request through it fails.
    ScriptedReply reply = Reply("HTTP/1.1 200 Connection established", "");
    reply.headerLines = {"Set-Cookie: planted=1; Path=/"};
    reply.announceLength = false;
    reply.close = true;
    return reply;
  }
  const std::string target = request.Target();
  const std::string host = target.substr(7, target.find('/', 7) - 7);
  const std::string last = target.substr(target.rfind('/') + 1);
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "picture");
  if (last.starts_with("set-")) {
    reply.headerLines = {"Set-Cookie: " + last.substr(4) + "=1; Path=/"};
  } else if (last.starts_with("wide-")) {
    reply.headerLines = {"Set-Cookie: " + last.substr(5) +
                         "=1; Path=/; Domain=" + host.substr(host.find('.') + 1)};
  } else if (last.starts_with("fill-")) {
    for (int i = 0; i < std::stoi(last.substr(5)); ++i) {
      reply.headerLines.push_back("Set-Cookie: f" + std::to_string(i) + "=1");
    }
  } else if (last.starts_with("moved-")) {
    reply = Reply("HTTP/1.1 302 Found", "moved");
    reply.headerLines = {"Location: http://" + last.substr(6) + "/p.jpg"};
  }
  return reply;
}

// Sends a download or a request for a named host through the server.
class Caller {
 public:
  Caller(const TestHttpServer& server, bool download) : server_(server), download_(download) {
    if (download_) {
      setenv("http_proxy", ("http://" + server_.Origin()).c_str(), 1);
      setenv("https_proxy", ("http://" + server_.Origin()).c_str(), 1);
      unsetenv("no_proxy");
      unsetenv("NO_PROXY");
    }
  }
  ~Caller() {
    if (download_) {
      unsetenv("http_proxy");
      unsetenv("https_proxy");
    }
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  void Get(const std::string& url) const {
    if (download_) {
      DownloadWholeFile(url);
    } else {
      HttpRequest(url, {.proxy = server_.Origin()});
    }
  }

 private:
  const TestHttpServer& server_;
  bool download_;
};

// What the request for `url` that came last carried as its Cookie line.
std::string LastCookieLineTo(const TestHttpServer& server, const std::string& url) {
  std::string line = "no request";
  for (const RecordedRequest& request : server.Requests()) {
    if (request.Target() == url) {
      line = request.HeaderLine("Cookie");
    }
  }
  return line;
}

struct CallerCase {
  const char* name;
  bool download;
};

class CookieHostsTest : public testing::TestWithParam<CallerCase> {
 protected:
  // Host names of this case's own, so that cases share no cookies.
  std::string Host(const std::string& label) const {
    return label + "." + AsciiLower(GetParam().name) + ".test";
  }
};

TEST_P(CookieHostsTest, ARedirectToAnotherHostBringsItsCookies) {
  TestHttpServer server(NamedHosts);
  const Caller caller(server, GetParam().download);
  caller.Get("http://" + Host("pictures") + "/set-token");
  caller.Get("http://" + Host("pages") + "/moved-" + Host("pictures"));
  EXPECT_EQ(LastCookieLineTo(server, "http://" + Host("pages") + "/moved-" + Host("pictures")), "");
  EXPECT_EQ(LastCookieLineTo(server, "http://" + Host("pictures") + "/p.jpg"), "Cookie: token=1");
}

TEST_P(CookieHostsTest, ACookieForTheDomainGoesToItsOtherHosts) {
  TestHttpServer server(NamedHosts);
  const Caller caller(server, GetParam().download);
  caller.Get("http://" + Host("www.shop") + "/wide-wide");
  caller.Get("http://" + Host("www.shop") + "/set-narrow");
  caller.Get("http://" + Host("img.shop") + "/p.jpg");
  caller.Get("http://" + Host("elsewhere") + "/p.jpg");
  EXPECT_EQ(LastCookieLineTo(server, "http://" + Host("img.shop") + "/p.jpg"), "Cookie: wide=1");
  EXPECT_EQ(LastCookieLineTo(server, "http://" + Host("elsewhere") + "/p.jpg"), "");
}

TEST_P(CookieHostsTest, AProxysAnswerToATunnelSetsNoCookieOfTheHost) {
  TestHttpServer server(NamedHosts);
  const Caller caller(server, GetParam().download);
  caller.Get("https://" + Host("tunnelled") + "/p.jpg");
  caller.Get("http://" + Host("tunnelled") + "/p.jpg");
  ASSERT_EQ(server.Requests().front().Method(), "CONNECT");
  EXPECT_EQ(LastCookieLineTo(server, "http://" + Host("tunnelled") + "/p.jpg"), "");
}

// A login cookie that every page request carries outlasts the many cookies
// that one page set later and no request has carried since.
TEST_P(CookieHostsTest, ACookieInUseOutlastsLaterOnesUnused) {
  TestHttpServer server(NamedHosts);
  const Caller caller(server, GetParam().download);
  const std::string site = "http://" + Host("busy");
  caller.Get(site + "/login/set-sid");
  caller.Get(site + "/x/fill-" + std::to_string(kMostCookiesPerDomain - 1));
  caller.Get(site + "/home");
  ASSERT_EQ(LastCookieLineTo(server, site + "/home"), "Cookie: sid=1");
  caller.Get(site + "/y/set-late");
  caller.Get(site + "/home");
  EXPECT_EQ(LastCookieLineTo(server, site + "/home"), "Cookie: sid=1; late=1");
}

INSTANTIATE_TEST_SUITE_P(Cases, CookieHostsTest,
                         testing::Values(CallerCase{"Download", true},
                                         CallerCase{"Request", false}),
                         CaseName());

}  // namespace
}  // namespace vexa
