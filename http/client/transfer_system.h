// The operating system's part in the start of the HTTP client. Internal to
// the HTTP client; the calls are the system's, so they live in a source for
// each system.
#pragma once

namespace vexa {

// Readies the process for transfers; runs once, before libcurl's own start.
void PrepareSystemForTransfers();

}  // namespace vexa
