// What every transfer of the process shares with the others: the TLS
// sessions that servers handed out, so that a new connection to a host
// resumes one instead of making a full handshake, and the names already
// resolved. Internal to the HTTP client.
#pragma once

#include <curl/curl.h>

namespace vexa {

// The share handle to give every easy handle; null when libcurl could not
// make one, and transfers then share nothing. Never destroyed, as detached
// workers may still run transfers while the process runs its exit handlers.
CURLSH* ProcessSessionShare();

}  // namespace vexa
