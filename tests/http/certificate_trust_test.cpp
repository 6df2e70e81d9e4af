/*
 * Checks how TrustFromEnvironment chooses certificate trust from environment variables. Each row's
 * variables sit in a map that Lookup reads in place of the real environment. Bundle names are
 * turned into paths of real files made in a scratch folder, so the code under test can open them.
 * The expected notes are the row's own, plus a BundleNote for an unreadable bundle. A last test
 * checks that SetHttpTrust settles what CurrentHttpTrust returns.
 */
#include "http/certificate_trust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace vexa {
namespace {

using testing_support::CaseName;
using testing_support::ScratchDirectory;

// The environment a row stands in, for the lookup to read.
const std::map<std::string, std::string>* environment = nullptr;

// Gives null for a name the row leaves unset, as an environment lookup would. It reads through
// `environment`, so it is valid only while the test points that at a live map.
const char* Lookup(const char* name) {
  const auto found = environment->find(name);
  return found == environment->end() ? nullptr : found->second.c_str();
}

// The variables that name a bundle.
bool NamesABundle(const std::string& variable) {
  // Only these values become paths; VEXA_INSECURE passes through exactly as the row wrote it.
  return variable == "CURL_CA_BUNDLE" || variable == "SSL_CERT_FILE";
}

struct EnvironmentCase {
  const char* name;
  // A bundle's value is a name in the bundle folder: "c.pem" and "s.pem"
  // hold a byte, "empty.pem" none, "folder" is a folder, "missing.pem" is
  // not there.
  std::map<std::string, std::string> variables;
  // Empty when no bundle is expected; otherwise the expected path is this name inside the folder.
  std::string caBundle;  // in the bundle folder too
  bool checkCertificates;
  // Expected notes, in order, without the note for an unreadable bundle.
  std::vector<std::string> notes;
  // The variable whose bundle cannot be read, whose note follows the others.
  std::string unreadableBundle;
};

// Lets gtest name a failing row instead of printing its fields.
void PrintTo(const EnvironmentCase& row, std::ostream* out) { *out << row.name; }

// Real files for the bundles that the rows name.
class TrustFromEnvironmentTest : public testing::TestWithParam<EnvironmentCase> {
 protected:
  // Runs before each row, so every bundle the row names exists with the stated contents when read;
  // "missing.pem" is never created.
  void SetUp() override {
    std::ofstream(folder_.Path() / "c.pem") << "c";
    std::ofstream(folder_.Path() / "s.pem") << "s";
    std::ofstream(folder_.Path() / "empty.pem");
    std::filesystem::create_directory(folder_.Path() / "folder");
  }
  std::string InFolder(const std::string& name) const { return (folder_.Path() / name).string(); }

 private:
  ScratchDirectory folder_{"vexa-bundles"};
};

TEST_P(TrustFromEnvironmentTest, ReadsTheBundleAndTheOptOut) {
  const EnvironmentCase& row = GetParam();
  std::map<std::string, std::string> variables = row.variables;
  for (auto& [variable, value] : variables) {
    // An empty value stays empty, so rows can test that an empty variable counts as unset; joined
    // to the folder it would name the folder itself.
    if (NamesABundle(variable) && !value.empty()) {
      value = InFolder(value);
    }
  }
  // Set only around the call and cleared at once, since `variables` ends with this test.
  environment = &variables;
  const TrustChoice choice = TrustFromEnvironment(Lookup);
  environment = nullptr;
  const std::string bundle = row.caBundle.empty() ? "" : InFolder(row.caBundle);
  std::vector<std::string> notes = row.notes;
  // Appended last, matching the order the code under test gives. It is built by BundleNote from
  // the full path, so the test does not fix the note's wording.
  if (!row.unreadableBundle.empty()) {
    notes.push_back(BundleNote(row.unreadableBundle, bundle));
  }
  EXPECT_EQ(choice.trust.caBundle, bundle);
  EXPECT_EQ(choice.trust.checkCertificates, row.checkCertificates);
  EXPECT_EQ(choice.notes, notes);
}

// Expected when VEXA_INSECURE is exactly "1". Going by the rows, "0" and an empty value give no
// note, while any other value, such as "true", "1 " or "yes", gives kNotTaken.
const std::string kUnchecked = "certificates are not checked (VEXA_INSECURE=1)";
const std::string kNotTaken = "VEXA_INSECURE is not 1, so certificates are checked";

// CURL_CA_BUNDLE wins over SSL_CERT_FILE when both are set and non-empty. A missing, empty or
// folder bundle is still taken and adds its note. No note comes when checks are off, or when the
// unreadable file is the one not taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrustFromEnvironmentTest,
    testing::Values(
        EnvironmentCase{"NothingSet", {}, "", true, {}, ""},
        EnvironmentCase{"CurlBundleAlone", {{"CURL_CA_BUNDLE", "c.pem"}}, "c.pem", true, {}, ""},
        EnvironmentCase{"CertFileAlone", {{"SSL_CERT_FILE", "s.pem"}}, "s.pem", true, {}, ""},
        EnvironmentCase{"BothSetCurlBundleFirst",
                        {{"CURL_CA_BUNDLE", "c.pem"}, {"SSL_CERT_FILE", "s.pem"}},
                        "c.pem",
                        true,
                        {},
                        ""},
        EnvironmentCase{"EmptyCurlBundleCountsAsUnset",
                        {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", "s.pem"}},
                        "s.pem",
                        true,
                        {},
                        ""},
        EnvironmentCase{"BothEmpty",
                        {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", ""}},
                        "",
                        true,
                        {},
                        ""},
        EnvironmentCase{"InsecureOne", {{"VEXA_INSECURE", "1"}}, "", false, {kUnchecked}, ""},
        EnvironmentCase{"InsecureWithABundle",
                        {{"VEXA_INSECURE", "1"}, {"SSL_CERT_FILE", "s.pem"}},
                        "s.pem",
                        false,
                        {kUnchecked},
                        ""},
        EnvironmentCase{"InsecureZero", {{"VEXA_INSECURE", "0"}}, "", true, {}, ""},
        EnvironmentCase{"InsecureEmpty", {{"VEXA_INSECURE", ""}}, "", true, {}, ""},
        EnvironmentCase{"InsecureTrue", {{"VEXA_INSECURE", "true"}}, "", true, {kNotTaken}, ""},
        EnvironmentCase{
            "InsecureOneWithABlank", {{"VEXA_INSECURE", "1 "}}, "", true, {kNotTaken}, ""},
        EnvironmentCase{"MissingCurlBundle",
                        {{"CURL_CA_BUNDLE", "missing.pem"}},
                        "missing.pem",
                        true,
                        {},
                        "CURL_CA_BUNDLE"},
        EnvironmentCase{"EmptyCertFile",
                        {{"SSL_CERT_FILE", "empty.pem"}},
                        "empty.pem",
                        true,
                        {},
                        "SSL_CERT_FILE"},
        EnvironmentCase{
            "FolderForABundle", {{"CURL_CA_BUNDLE", "folder"}}, "folder", true, {}, "CURL_CA_BUNDLE"},
        EnvironmentCase{"UnreadableBundleBesidesAnOptOutNotTaken",
                        {{"VEXA_INSECURE", "yes"}, {"SSL_CERT_FILE", "missing.pem"}},
                        "missing.pem",
                        true,
                        {kNotTaken},
                        "SSL_CERT_FILE"},
        // Nothing is checked against the bundle then, so it does not matter.
        EnvironmentCase{"MissingBundleWithChecksOff",
                        {{"VEXA_INSECURE", "1"}, {"CURL_CA_BUNDLE", "missing.pem"}},
                        "missing.pem",
                        false,
                        {kUnchecked},
                        ""},
        // Only the bundle taken counts.
        EnvironmentCase{"MissingCertFileBehindAReadableCurlBundle",
                        {{"CURL_CA_BUNDLE", "c.pem"}, {"SSL_CERT_FILE", "missing.pem"}},
                        "c.pem",
                        true,
                        {},
                        ""}),
    CaseName());

TEST(HttpTrustTest, TheSettledTrustIsTheOneRead) {
  // The default trust checks certificates with no bundle named.
  const HttpTrust saved = CurrentHttpTrust();
  EXPECT_TRUE(saved.checkCertificates);
  EXPECT_EQ(saved.caBundle, "");
  SetHttpTrust({.caBundle = "/c.pem", .checkCertificates = false});
  const HttpTrust settled = CurrentHttpTrust();
  // The saved trust is restored before any expectation is checked, so tests that follow see the
  // default whatever the outcome.
  SetHttpTrust(saved);
  EXPECT_EQ(settled.caBundle, "/c.pem");
  EXPECT_FALSE(settled.checkCertificates);
}

}  // namespace
}  // namespace vexa
