// Applies the process's certificate trust to a transfer. Internal to the
// HTTP client.
#pragma once

#include <curl/curl.h>

namespace vexa {

// The bundle of the process's trust, if it names one, and whether the
// peer's certificate and name are checked.
void ApplyCertificateTrust(CURL* easy);

}  // namespace vexa
