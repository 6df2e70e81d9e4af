#include "http/client/transfer_system.h"

namespace vexa {

// Windows raises no signal for a peer's close, and libcurl's TLS there is the
// system's own (Schannel), which keeps no state for an exit handler to free.
void PrepareSystemForTransfers() {}

}  // namespace vexa
