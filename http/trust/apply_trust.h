// Applies the process's certificate trust to a transfer. Internal to the
// HTTP client.
#pragma once

#include <curl/curl.h>

#include <string_view>

namespace vexa {

// The bundle of the process's trust, if it names one, and whether the
// peer's certificate and name are checked.
void ApplyCertificateTrust(CURL* easy);

// Whether a redirect from an address of `fromScheme` to one of `toScheme`
// may be followed: never from https to plain http while certificates are
// checked, since what the checks vouch for would then arrive unchecked.
bool MayRedirect(std::string_view fromScheme, std::string_view toScheme);

}  // namespace vexa
