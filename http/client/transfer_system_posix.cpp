#include <openssl/crypto.h>

#include <csignal>

#include "http/client/transfer_system.h"

namespace vexa {

void PrepareSystemForTransfers() {
  // A peer's close shows as a failed write, not as the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  // libcurl's TLS library would otherwise free its state in an exit
  // handler, under TLS transfers that detached workers still run. Only the
  // first initialisation decides, so this comes before libcurl's own.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace vexa
