#include "http/transfer/session_share.h"

#include <array>
#include <mutex>

namespace vexa {
namespace {

// libcurl asks for a lock around every use of the shared data, from any
// thread; one mutex a kind of data, so that sessions and names do not wait
// for each other.
std::array<std::mutex, CURL_LOCK_DATA_LAST>& ShareLocks() {
  static auto* const locks = new std::array<std::mutex, CURL_LOCK_DATA_LAST>;
  return *locks;
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  ShareLocks()[static_cast<std::size_t>(data)].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) {
  ShareLocks()[static_cast<std::size_t>(data)].unlock();
}

CURLSH* MakeShare() {
  CURLSH* share = curl_share_init();
  if (share == nullptr) {
    return nullptr;
  }
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return share;
}

}  // namespace

CURLSH* ProcessSessionShare() {
  static CURLSH* const share = MakeShare();
  return share;
}

}  // namespace vexa
