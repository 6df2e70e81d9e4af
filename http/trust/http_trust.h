// Which certificates the process's https transfers trust, settled once at
// the program's start and read by every transfer.
#pragma once

#include <string>

namespace vexa {

struct HttpTrust {
  // A PEM file of the authorities to trust instead of the system's store;
  // empty: the system's store.
  std::string caBundle;
  // False only at the user's explicit request: any certificate is then
  // accepted, for pages and pictures alike.
  bool checkCertificates = true;
};

// May be called while transfers run; each transfer takes the value current
// when it starts.
void SetHttpTrust(HttpTrust trust);
HttpTrust CurrentHttpTrust();

}  // namespace vexa
