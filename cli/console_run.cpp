/*
 * Drives one console run. It checks the address and the download folder, starts the query worker
 * on a ConsoleWindow, and waits for every worker. It then either prints each row or hands all rows
 * to DownloadAll with a progress ticker. Once the wait for the query's workers is over, every path
 * ends through Finish or EndInterrupted, and Finish turns a pending interrupt into EndInterrupted
 * and a lost result line into a failure. EndInterrupted stops the window before the work is
 * stopped and closes it only afterwards, so a picture saved meanwhile still gets its line.
 */
#include "cli/console_run.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/console_output.h"
#include "cli/console_window.h"
#include "cli/download_progress.h"
#include "download/download_all.h"
#include "download/stop_work.h"
#include "gallery/album_query.h"
#include "gallery/collection_query.h"
#include "text/page_conversion.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using Clock = std::chrono::steady_clock;

// What one run works with.
struct Run {
  const ConsoleOptions& options;
  const InterruptSignals& interrupt;
  std::shared_ptr<ConsoleOutput> output;
  std::shared_ptr<ConsoleWindow> window;
};

// Ends an interrupted run as closing the window does.
int EndInterrupted(const Run& run) {
  run.window->Stop();
  StopWork();
  run.window->Close();
  run.output->EndProgress();
  return kExitSignalBase + run.interrupt.Signal();
}

// The exit status `status`, unless an interrupt came meanwhile or the
// results never reached standard output.
int Finish(const Run& run, int status) {
  // The interrupt is checked before the lost-lines test, so an interrupted run reports its signal
  // even when lines were also lost.
  if (run.interrupt.Token().stop_requested()) {
    return EndInterrupted(run);
  }
  // Only a run that would otherwise succeed is turned into a failure; a failed or empty run keeps
  // its own status.
  if (status == kExitDone && run.output->LinesLost()) {
    run.output->Note("vexa-cli: the results could not all be written to standard output.");
    return kExitFailed;
  }
  return status;
}

bool StartQuery(const Run& run) {
  const GalleryContext context{run.window, Text(run.options.pictureBase)};
  if (run.options.query == QueryKind::Album) {
    return StartUrlWorker(AlbumThreadEntry, context, run.window->AddressText(AddressBox::Album));
  }
  return StartCollectionWorker(context);
}

std::string NoRowsSentence(const ConsoleOptions& options) {
  return "vexa-cli: no pictures at " + options.address +
         (options.query == QueryKind::Album
              ? ": the page could not be fetched, or it lists none."
              : ": the user page could not be fetched, or none of its albums lists any.");
}

int Download(const Run& run) {
  const int rows = run.window->RowCount();
  const Clock::time_point started = Clock::now();
  // The marks are read at each draw, so the line shows the counts of that moment. It captures by
  // reference, which holds because the ticker that calls it ends inside this function.
  const auto drawProgress = [&] {
    const RowMarks marks = run.window->Marks();
    run.output->Progress(ProgressLine(
        {rows, marks.saved, marks.failed, marks.savedBytes, Clock::now() - started}));
  };
  bool ended = false;
  {
    // The ticker lives only in this block: leaving the block destroys its jthread, which requests
    // a stop and joins. No tick can therefore draw after the final draw below.
    std::optional<ProgressTicker> ticker;
    if (run.output->ShowsProgress()) {
      ticker.emplace(drawProgress);
    }
    DownloadAll({run.window, run.options.into,
                 [window = run.window](RowId row, const RowReport& report) {
                   window->NoteReport(row, report);
                 },
                 run.options.retries});
    ended = WaitForWorkerThreads(run.interrupt.Token());
  }
  // A false result from the wait is handled as an interrupt.
  if (!ended) {
    return EndInterrupted(run);
  }
  // One last draw after the ticker has ended shows the final counts. The line break then leaves
  // that line above the closing note.
  drawProgress();
  run.output->EndProgress();
  const RowMarks marks = run.window->Marks();
  // A signal that arrives after the workers ended suppresses the closing note, and Finish then
  // ends the run as interrupted.
  if (!run.interrupt.Token().stop_requested()) {
    run.output->Note("vexa-cli: " + ClosingLine(rows, marks.saved, marks.failures));
  }
  // Every row must be saved to succeed: 36 of 36 gives kExitDone, while 35 of 36 gives
  // kExitFailed.
  return Finish(run, marks.saved == rows ? kExitDone : kExitFailed);
}

}  // namespace

int RunConsole(const ConsoleOptions& options, const InterruptSignals& interrupt) {
  auto output =
      std::make_shared<ConsoleOutput>(std::cout, std::cerr, options.download && IsTerminal(stderr));
  if (!IsWebAddress(options.address)) {
    output->Note("vexa-cli: " + options.address +
                 " is not a web address; give one that begins with http:// or https://.");
    return kExitUsageOrNoRows;
  }
  std::error_code error;
  if (options.download && !std::filesystem::is_directory(options.into) &&
      !std::filesystem::create_directories(options.into, error)) {
    output->Note("vexa-cli: cannot make the folder " + options.into.string() + ": " +
                 error.message() + ".");
    return kExitUsageOrNoRows;
  }
  // The address stands in both boxes; each query reads its own.
  const Text address = Utf8ToAnsi(options.address);
  const Run run{options, interrupt, output,
                std::make_shared<ConsoleWindow>(
                    ConsoleControls{address, address, options.numbered,
                                    options.json ? LineFormat::Json : LineFormat::Tabs},
                    output)};
  if (!StartQuery(run)) {
    output->Note("vexa-cli: the system refused a thread for the query.");
    return kExitFailed;
  }
  // Rows are read only after every worker has ended, so they hold the whole listing.
  if (!WaitForWorkerThreads(interrupt.Token())) {
    return EndInterrupted(run);
  }
  const std::vector<PictureRow> rows = run.window->Rows();
  if (rows.empty()) {
    output->Note(NoRowsSentence(options));
    return Finish(run, kExitUsageOrNoRows);
  }
  if (options.download) {
    return Download(run);
  }
  for (const PictureRow& row : rows) {
    // An interrupt stops the printing between lines, and Finish below then ends the run as
    // interrupted.
    if (interrupt.Token().stop_requested()) {
      break;
    }
    output->Line(RowLine(row, options.json ? LineFormat::Json : LineFormat::Tabs));
  }
  return Finish(run, kExitDone);
}

}  // namespace vexa
