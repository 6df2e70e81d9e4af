#include "http/certificate_trust.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

using testing_support::CaseName;

// The environment a row stands in, for the lookup to read.
const std::map<std::string, std::string>* environment = nullptr;

const char* Lookup(const char* name) {
  const auto found = environment->find(name);
  return found == environment->end() ? nullptr : found->second.c_str();
}

struct EnvironmentCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::string caBundle;
  bool checkCertificates;
  std::string note;
};

void PrintTo(const EnvironmentCase& row, std::ostream* out) { *out << row.name; }

class TrustFromEnvironmentTest : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(TrustFromEnvironmentTest, ReadsTheBundleAndTheOptOut) {
  environment = &GetParam().variables;
  const TrustChoice choice = TrustFromEnvironment(Lookup);
  environment = nullptr;
  EXPECT_EQ(choice.trust.caBundle, GetParam().caBundle);
  EXPECT_EQ(choice.trust.checkCertificates, GetParam().checkCertificates);
  EXPECT_EQ(choice.note, GetParam().note);
}

const std::string kUnchecked = "certificates are not checked (VEXA_INSECURE=1)";
const std::string kNotTaken = "VEXA_INSECURE is not 1, so certificates are checked";

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustFromEnvironmentTest,
    testing::Values(
        EnvironmentCase{"NothingSet", {}, "", true, ""},
        EnvironmentCase{"CurlBundleAlone", {{"CURL_CA_BUNDLE", "/c.pem"}}, "/c.pem", true, ""},
        EnvironmentCase{"CertFileAlone", {{"SSL_CERT_FILE", "/s.pem"}}, "/s.pem", true, ""},
        EnvironmentCase{"BothSetCurlBundleFirst",
                        {{"CURL_CA_BUNDLE", "/c.pem"}, {"SSL_CERT_FILE", "/s.pem"}},
                        "/c.pem",
                        true,
                        ""},
        EnvironmentCase{"EmptyCurlBundleCountsAsUnset",
                        {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", "/s.pem"}},
                        "/s.pem",
                        true,
                        ""},
        EnvironmentCase{"BothEmpty", {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", ""}}, "", true, ""},
        EnvironmentCase{"InsecureOne", {{"VEXA_INSECURE", "1"}}, "", false, kUnchecked},
        EnvironmentCase{"InsecureWithABundle",
                        {{"VEXA_INSECURE", "1"}, {"SSL_CERT_FILE", "/s.pem"}},
                        "/s.pem",
                        false,
                        kUnchecked},
        EnvironmentCase{"InsecureZero", {{"VEXA_INSECURE", "0"}}, "", true, ""},
        EnvironmentCase{"InsecureEmpty", {{"VEXA_INSECURE", ""}}, "", true, ""},
        EnvironmentCase{"InsecureTrue", {{"VEXA_INSECURE", "true"}}, "", true, kNotTaken},
        EnvironmentCase{"InsecureOneWithABlank", {{"VEXA_INSECURE", "1 "}}, "", true, kNotTaken}),
    CaseName());

TEST(HttpTrustTest, TheSettledTrustIsTheOneRead) {
  const HttpTrust saved = CurrentHttpTrust();
  EXPECT_TRUE(saved.checkCertificates);
  EXPECT_EQ(saved.caBundle, "");
  SetHttpTrust({.caBundle = "/c.pem", .checkCertificates = false});
  const HttpTrust settled = CurrentHttpTrust();
  SetHttpTrust(saved);
  EXPECT_EQ(settled.caBundle, "/c.pem");
  EXPECT_FALSE(settled.checkCertificates);
}

}  // namespace
}  // namespace vexa
