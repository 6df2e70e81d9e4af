#include "http/trust/http_trust.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "http/trust/apply_trust.h"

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
}  // namespace

void SetHttpTrust(HttpTrust trust) { Setting().Set(std::move(trust)); }

HttpTrust CurrentHttpTrust() { return Setting().Get(); }

void ApplyCertificateTrust(CURL* easy) { Setting().ApplyTo(easy); }

bool MayRedirect(std::string_view fromScheme, std::string_view toScheme) {
  return !(fromScheme == "https" && toScheme == "http") || !Setting().ChecksCertificates();
}

}  // namespace vexa
