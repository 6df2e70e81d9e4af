/*
 * Stops transfers and writes before waiting, so workers blocked on them can return.
 */
#include "download/stop_work.h"

#include "download/file_system.h"
#include "http/http_client.h"
#include "worker/worker_thread.h"

namespace vexa {

bool StopWork() {
  StopHttpClient();
  StopWritingFiles();
  return WaitForWorkerThreads(kWorkerGrace);
}

}  // namespace vexa
