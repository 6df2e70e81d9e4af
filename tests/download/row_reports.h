// A download whose rows' reports the test reads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "download/download_all.h"
#include "worker/worker_thread.h"

namespace vexa::testing_support {

// Presses the button as `context` says, its rows' reports gathered, waits
// for every worker to end, and gives the reports in row order.
inline std::vector<RowReport> DownloadReporting(DownloadContext context) {
  struct Reports {
    std::mutex mutex;
    std::map<RowId, RowReport> byRow;
  };
  auto reports = std::make_shared<Reports>();
  context.rowReported = [reports](RowId row, const RowReport& report) {
    const std::lock_guard lock(reports->mutex);
    reports->byRow[row] = report;
  };
  DownloadAll(context);
  EXPECT_TRUE(WaitForWorkerThreads(std::chrono::minutes(10)));
  std::vector<RowReport> inRowOrder;
  for (const auto& [row, report] : reports->byRow) {
    inRowOrder.push_back(report);
  }
  return inRowOrder;
}

}  // namespace vexa::testing_support
