/*
 * Settles the process's certificate trust from environment variables, read through a lookup that
 * can be swapped out, and builds the notes for standard error that explain the choice.
 * TrustFromEnvironment works in order: the bundle variable, then the insecure switch, then a check
 * that the bundle can be read.
 */
#include "http/certificate_trust.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

namespace vexa {
namespace {

// An unset variable and an empty one give the same empty view, so both count as unset for the
// bundle and for the switch.
std::string_view ValueOf(EnvironmentLookup lookup, const char* name) {
  const char* value = lookup(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// Whether the file holds at least one byte that can be read.
bool ReadableAndNotEmpty(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char byte = 0;
  // A file that cannot be opened leaves the stream failed, so get fails too, and a zero-byte file
  // fails at end of file.
  return static_cast<bool>(file.get(byte));
}

}  // namespace

std::string UncheckedNote(const std::string& reason) {
  return "certificates are not checked (" + reason + ")";
}

std::string BundleNote(const std::string& variable, const std::string& bundle) {
  return "the certificate bundle that " + variable + " names (" + bundle +
         ") cannot be read or is empty, so no https address can be fetched";
}

TrustChoice TrustFromEnvironment(EnvironmentLookup lookup) {
  TrustChoice choice;
  const char* bundleVariable = nullptr;
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    if (const std::string_view bundle = ValueOf(lookup, name); !bundle.empty()) {
      choice.trust.caBundle = bundle;
      bundleVariable = name;
      break;
    }
  }
  const std::string_view insecure = ValueOf(lookup, "VEXA_INSECURE");
  if (insecure == "1") {
    choice.trust.checkCertificates = false;
    choice.notes.push_back(UncheckedNote("VEXA_INSECURE=1"));
    // The return comes before the bundle check, so with checks off an unreadable bundle gets no
    // note.
    return choice;
  }
  if (!insecure.empty() && insecure != "0") {
    choice.notes.push_back("VEXA_INSECURE is not 1, so certificates are checked");
  }
  if (bundleVariable != nullptr && !ReadableAndNotEmpty(choice.trust.caBundle)) {
    choice.notes.push_back(BundleNote(bundleVariable, choice.trust.caBundle));
  }
  return choice;
}

TrustChoice TrustFromProcessEnvironment() {
  return TrustFromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace vexa
