// HTTP client set-up shared by the network tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>

#include "http/certificate_trust.h"
#include "http/file_download.h"
#include "http/http_client.h"
#include "http/http_request.h"
#include "tests/support/test_http_server.h"

namespace vexa::testing_support {

// Initialises the HTTP client once per test program, before any test runs.
class HttpClientEnvironment : public testing::Environment {
 public:
  void SetUp() override { InitHttpClient(); }
};

inline testing::Environment* const kHttpClientEnvironment =
    testing::AddGlobalTestEnvironment(new HttpClientEnvironment);

// The two kinds of call, each with the places of its own limit.
enum class Call { Picture, Page };

// What one call brought back: the body, and whether it arrived whole (a
// picture: whole and with a status that saves it).
struct Fetched {
  std::string body;
  bool whole = false;
};

inline Fetched Fetch(Call call, const std::string& url) {
  if (call == Call::Picture) {
    const DownloadResult result = DownloadWholeFile(url);
    return {BodyText(result.body), result.complete};
  }
  bool whole = false;
  const ByteBuffer body = HttpRequest(url, {.bodyWhole = &whole});
  return {BodyText(body), whole};
}

// Shortens the process's time-outs for one test and puts them back after it.
class ScopedHttpTimeouts {
 public:
  explicit ScopedHttpTimeouts(HttpTimeouts timeouts) : saved_(CurrentHttpTimeouts()) {
    SetHttpTimeouts(timeouts);
  }
  ~ScopedHttpTimeouts() { SetHttpTimeouts(saved_); }
  ScopedHttpTimeouts(const ScopedHttpTimeouts&) = delete;
  ScopedHttpTimeouts& operator=(const ScopedHttpTimeouts&) = delete;

 private:
  HttpTimeouts saved_;
};

// Time-outs under which an answer that a server holds stays under way for
// longer than any test waits, so that only what the test looks at can end
// it.
inline constexpr HttpTimeouts kHeldAnswersStay{.stall = std::chrono::hours(24),
                                               .slowWindow = std::chrono::hours(24)};

// How a test's https server comes to be trusted: not at all, through a
// bundle that holds its certificate, or by turning the checks off.
enum class ServerTrust { None, Bundle, ChecksOff };

// The process's trust for `how`, the server's certificate being in
// `certificateFile`.
inline HttpTrust TrustFor(ServerTrust how, const std::string& certificateFile) {
  switch (how) {
    case ServerTrust::Bundle:
      return {.caBundle = certificateFile};
    case ServerTrust::ChecksOff:
      return {.caBundle = {}, .checkCertificates = false};
    case ServerTrust::None:
      break;
  }
  return {};
}

// A row of a test against a server whose certificate no authority signed:
// how the server is trusted, and whether what it serves then arrives.
struct ServerTrustCase {
  const char* name;
  ServerTrust trust;
  bool arrives;
};

inline void PrintTo(const ServerTrustCase& row, std::ostream* out) { *out << row.name; }

inline const ServerTrustCase kServerTrustCases[] = {
    {"Untrusted", ServerTrust::None, false},
    {"TrustedThroughTheBundle", ServerTrust::Bundle, true},
    {"ChecksTurnedOff", ServerTrust::ChecksOff, true},
};

// Sets the process's certificate trust for one test and puts it back after it.
class ScopedHttpTrust {
 public:
  explicit ScopedHttpTrust(HttpTrust trust) : saved_(CurrentHttpTrust()) {
    SetHttpTrust(std::move(trust));
  }
  ~ScopedHttpTrust() { SetHttpTrust(saved_); }
  ScopedHttpTrust(const ScopedHttpTrust&) = delete;
  ScopedHttpTrust& operator=(const ScopedHttpTrust&) = delete;

 private:
  HttpTrust saved_;
};

}  // namespace vexa::testing_support
