#include "http/certificate_trust.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <utility>

#include "http/certificate_check.h"

namespace vexa {
namespace {

// The settled trust. Never destroyed: detached workers may still start
// transfers while the process runs its exit handlers.
class TrustSetting {
 public:
  void Set(HttpTrust trust) {
    const std::lock_guard lock(mutex_);
    trust_ = std::move(trust);
  }
  HttpTrust Get() {
    const std::lock_guard lock(mutex_);
    return trust_;
  }
  // Under the lock rather than on a copy: libcurl copies the bundle's name
  // itself, and a transfer's set-up then allocates nothing here.
  // A proxy reached over TLS is trusted as the hosts are.
  void ApplyTo(CURL* easy) {
    const std::lock_guard lock(mutex_);
    if (!trust_.caBundle.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, trust_.caBundle.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, trust_.caBundle.c_str());
      // The bundle stands instead of the system's store, whose folder of
      // authorities libcurl would otherwise search as well.
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
    }
    const long verifyPeer = trust_.checkCertificates ? 1L : 0L;
    const long verifyHost = trust_.checkCertificates ? 2L : 0L;
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verifyPeer);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verifyHost);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, verifyPeer);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, verifyHost);
  }
  bool ChecksCertificates() {
    const std::lock_guard lock(mutex_);
    return trust_.checkCertificates;
  }

 private:
  std::mutex mutex_;
  HttpTrust trust_;
};

TrustSetting& Setting() {
  static auto* const setting = new TrustSetting;
  return *setting;
}

// The variable's value; empty when it is unset or empty.
std::string_view ValueOf(EnvironmentLookup lookup, const char* name) {
  const char* value = lookup(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// Whether the file holds at least one byte that can be read.
bool ReadableAndNotEmpty(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char byte = 0;
  return static_cast<bool>(file.get(byte));
}

}  // namespace

void SetHttpTrust(HttpTrust trust) { Setting().Set(std::move(trust)); }

HttpTrust CurrentHttpTrust() { return Setting().Get(); }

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

void ApplyCertificateTrust(CURL* easy) { Setting().ApplyTo(easy); }

bool MayRedirect(std::string_view fromScheme, std::string_view toScheme) {
  return !(fromScheme == "https" && toScheme == "http") || !Setting().ChecksCertificates();
}

}  // namespace vexa
