#include "download/download_all.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "download/download_press.h"
#include "download/failure_reason.h"
#include "download/host_pacing.h"
#include "download/file_system.h"
#include "download/picture_check.h"
#include "download/picture_path.h"
#include "download/retry_policy.h"
#include "http/file_download.h"
#include "http/http_client.h"
#include "worker/live_workers.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

// Makes the download folder when it is missing and its name is allowed;
// the folder, or the program directory when the name is refused.
std::filesystem::path EnsureDownloadFolder(const DownloadContext& context, DownloadPress& press) {
  const auto folder =
      DownloadFolderPath(context.programDirectory, context.window->DownloadFolderName());
  if (!folder) {
    return context.programDirectory;
  }
  if (!IsDirectory(*folder)) {
    CreateOneDirectory(*folder);
  }
  press.SweepFolderOnce(*folder);
  return *folder;
}

// Redirected: a redirect sent the download to a host with no place free,
// where the row waits without a thread.
enum class Outcome { Saved, NotSaved, RowGone, Redirected };

// What a row's download ends with, why when it is NotSaved, and, when it
// may pass later, how long to wait first.
struct RowEnding {
  Outcome outcome = Outcome::NotSaved;
  RowReport report;
  // Set when trying again may pass, and the host asks for no longer a wait
  // than kMostRetryAfter.
  std::optional<RetryClock::duration> retryWait;
};

// Told, before the place of the answer goes on, that the answer said its
// host is overloaded, how long the row will wait, and whether it said so
// with a 429.
using OverloadHeard = std::function<void(RetryClock::duration wait, bool fewerPlaces)>;

RowEnding EndingOf(Outcome outcome) {
  RowEnding ending;
  ending.outcome = outcome;
  return ending;
}

// The ending of a download, try number `tries`, that `answer` and its
// file's `failure` end without a picture; `jitter` is the row's random
// factor for RetryWait.
RowEnding NotSaved(const DownloadResult& answer, FileFailure failure, int tries, double jitter) {
  RowEnding ending;
  ending.report.reason = FailureReason(answer, failure);
  if (ending.report.reason.empty()) {
    ending.report.reason = "failed";
  }
  if (MayPassLater(answer, failure)) {
    ending.retryWait = RetryWait(answer, tries, jitter);
  }
  return ending;
}

// Downloads the picture of `row` and saves it under the name the row then
// has. The temporary file is made when the first bytes arrive, once the
// transfer has its place at the host, so that open files follow running
// transfers rather than waiting rows. Bytes go to it as they arrive, and it
// becomes the picture's file only once the answer is known to be one. The
// download goes on from `redirect` when that is set, and leaves there the
// redirect it stops at when its host has no place free. The clear that
// takes the row away ends the download at once, wherever it is, and its
// place goes to the rows still listed.
RowEnding SaveRowPicture(const DownloadContext& context, const DownloadPress& press, int rowNumber,
                       int tries, const ListedRow& row,
                       const std::filesystem::path& folder, DownloadPlace place,
                       const PlaceHandOff& handOff, const OverloadHeard& overloaded,
                       std::optional<PendingRedirect>& redirect) {
  WindowOperations& window = *context.window;
  std::optional<PendingFile> file;
  FileFailure fileFailure = FileFailure::None;
  const double jitter = RetryJitter();
  const std::stop_token rowEnd = window.RowEnd(row.id);
  DownloadResult answer = DownloadWholeFile(
      redirect ? redirect->address : row.cells.address,
      std::move(place),
      [&](std::span<const unsigned char> chunk) {
        if (!file) {
          // The row may have gone while the answer was on its way.
          if (rowEnd.stop_requested()) {
            return false;
          }
          std::optional<PendingFile> begun = PendingFile::Begin(folder);
          if (!begun) {
            fileFailure = FileFailure::FolderRefused;
            return false;
          }
          file.emplace(std::move(*begun));
        }
        if (!file->Write(chunk)) {
          fileFailure = file->OutOfRoom() ? FileFailure::OutOfRoom : FileFailure::WriteFailed;
          return false;
        }
        return true;
      },
      rowEnd, handOff, redirect ? redirect->redirects : 0,
      // The host is held before the answer's place can go to its next row.
      [&](const DownloadResult& heard) {
        if (heard.pending || !HostOverloaded(heard) || !MayPassLater(heard, fileFailure)) {
          return;
        }
        if (const auto wait = RetryWait(heard, tries, jitter)) {
          overloaded(*wait, heard.status == 429);
        }
      });
  redirect = std::move(answer.pending);
  if (redirect) {
    return EndingOf(Outcome::Redirected);
  }
  if (!file || !IsPictureAnswer(answer)) {
    return NotSaved(answer, fileFailure, tries, jitter);
  }
  // The check box and the title count as they are now, after the download.
  const FileNaming naming = window.FileNamingOf(row.id);
  if (naming.title.empty()) {
    return EndingOf(Outcome::RowGone);
  }
  const auto path = PictureFilePath(
      context.programDirectory, window.DownloadFolderName(),
      naming.numbered ? RowNumberName(rowNumber)
                      : press.Names().BaseNameOf(row.id, naming.title));
  if (!path || !file->Commit(*path)) {
    return NotSaved(answer, file->OutOfRoom() ? FileFailure::OutOfRoom : FileFailure::NameRefused,
                    tries, jitter);
  }
  RowEnding saved = EndingOf(Outcome::Saved);
  saved.report.bytes = answer.size;
  return saved;
}

// What becomes of a row once its worker ends: nothing more, a redirect it
// goes on from, or a try again.
struct RowNext {
  std::optional<PendingRedirect> redirect;
  // Set when the row tries again, not before this time.
  std::optional<RetryClock::time_point> retryAt;
};

// Saves the picture of `row`, number `rowNumber` (1-based) of the list when
// the download was asked for, under the name `press` claimed for it, and
// marks that row. The download folder is first rid of temporary files left
// by runs that were ended outright. The worker keeps to the row by its
// identity: when a query clears the list meanwhile, it saves nothing and
// marks no other row. Its transfer runs in `place`, a place at the host of
// the row's address, or of `redirect`'s when the row goes on from a
// redirect; an empty place, for an address that names no host, fails the
// row. The places its transfer
// leaves go to `handOff`. A redirect to a host with no place free leaves the
// row unmarked and is given back, for the row to go on from there. So is a
// failure that may pass later, while the row has tries left: `tries` counts
// this one.
RowNext DownloadWorker(const DownloadContext& context, DownloadPress& press, int rowNumber,
                       int tries, const ListedRow& row, DownloadPlace place,
                       const PlaceHandOff& handOff, const OverloadHeard& overloaded,
                       std::optional<PendingRedirect> redirect) {
  WindowOperations& window = *context.window;
  RowEnding ending;
  try {
    const std::filesystem::path folder = EnsureDownloadFolder(context, press);
    // A row that a query has cleared away since the press is not fetched.
    if (row.cells.title.empty() || window.RowGone(row.id)) {
      return {};
    }
    const bool triesLeft = tries <= context.retries;
    ending = SaveRowPicture(context, press, rowNumber, tries, row, folder, std::move(place),
                            handOff,
                            [&](RetryClock::duration wait, bool fewerPlaces) {
                              if (triesLeft) {
                                overloaded(wait, fewerPlaces);
                              }
                            },
                            redirect);
    if (ending.outcome == Outcome::Redirected) {
      return {std::move(redirect), std::nullopt};
    }
    if (ending.outcome == Outcome::NotSaved && ending.retryWait && triesLeft &&
        !window.RowGone(row.id)) {
      return {std::nullopt, RetryClock::now() + *ending.retryWait};
    }
  } catch (const std::exception&) {
    // Memory ran out, or the system refused what a name asked of it: the
    // row fails as if its picture had, and the program runs on.
    ending = EndingOf(Outcome::NotSaved);
    ending.report.reason = "failed";
  }
  ending.report.tries = tries;
  if (ending.outcome != Outcome::RowGone) {
    // The status is set whether or not the front end could take the report.
    try {
      if (context.rowReported) {
        context.rowReported(row.id, ending.report);
      }
    } catch (const std::exception&) {
    }
    window.SetCellText(row.id, PictureColumn::Status,
                       ending.outcome == Outcome::Saved ? PictureSaved : PictureNotSaved);
  }
  return {};
}

// Never destroyed: a worker counts itself out at its very end, possibly
// while the process runs its exit handlers.
LiveWorkers& LiveDownloads() {
  static auto* const workers = new LiveWorkers(kMostLiveDownloads);
  return *workers;
}

// Held by the thread that starts a press's workers, so that the presses'
// rows start press by press.
std::mutex& StartingTurn() {
  static auto* const turn = new std::mutex;
  return *turn;
}

// A row of a press that waits for a place: its index, and the redirect its
// download goes on from when a redirect sent it to a host with no place
// free.
struct WaitingRow {
  std::size_t index = 0;
  std::optional<PendingRedirect> redirect;
  // The tries made so far.
  int tries = 0;
};

// A row that waits to try again: the host it will wait for, once its time
// has come.
struct DelayedRow {
  std::string host;
  WaitingRow row;
};

// The rows of a press that wait for a place, by the host they wait for,
// each host's in row order.
using WaitingRows = std::map<std::string, std::deque<WaitingRow>>;

// What the workers of one press share: its rows, those still waiting for a
// place, which the starter and the workers that pass places on take from,
// those waiting to try again, and what their hosts asked of the press. At
// most one starter runs for a press at a time: the one that started its
// rows, or, once that has ended, one that a redirected or retried row
// starts.
class Run {
 public:
  Run(DownloadContext pressed, std::vector<ListedRow> listed)
      : context(std::move(pressed)), rows(std::move(listed)), press(rows) {}

  const DownloadContext context;
  const std::vector<ListedRow> rows;
  DownloadPress press;

  void Wait(std::string host, std::size_t index) {
    const std::lock_guard lock(mutex_);
    waiting_[std::move(host)].push_back({index, std::nullopt});
  }
  // Puts `row`, which a redirect sent to `host`, among the rows that wait
  // for `host`, in row order; true when no starter runs for the press now,
  // and the caller is to start one.
  bool WaitAfterRedirect(const std::string& host, WaitingRow row) {
    const std::lock_guard lock(mutex_);
    WaitInRowOrderLocked(host, std::move(row));
    return !std::exchange(starterRuns_, true);
  }
  // Puts `row` aside until `at`, when it waits for `host` again; true when
  // no starter runs for the press now, and the caller is to start one.
  bool WaitToRetry(std::string host, WaitingRow row, RetryClock::time_point at) {
    const std::lock_guard lock(mutex_);
    delayed_.emplace(at, DelayedRow{std::move(host), std::move(row)});
    return !std::exchange(starterRuns_, true);
  }
  // `host` said it is overloaded: no new row of it starts before `until`,
  // and after a 429 (`fewerPlaces`) no more of its rows run at once than
  // run now.
  void HoldHost(const std::string& host, RetryClock::time_point until, bool fewerPlaces) {
    const std::lock_guard lock(mutex_);
    pacing_.Hold(host, until);
    if (fewerPlaces) {
      pacing_.Shrink(host);
    }
  }
  // A row that TakeNext gave for `host` has ended; true when its host's
  // rows are held to fewer places, and a starter may wait for this end.
  bool Ended(const std::string& host) {
    const std::lock_guard lock(mutex_);
    return pacing_.Ended(host);
  }
  // Puts the rows whose time to try again has come among the rows that
  // wait; the time when the next one comes, or a host's hold ends.
  RetryClock::time_point MoveDueRows() {
    const std::lock_guard lock(mutex_);
    const RetryClock::time_point now = RetryClock::now();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
      DelayedRow due = std::move(delayed_.begin()->second);
      delayed_.erase(delayed_.begin());
      WaitInRowOrderLocked(due.host, std::move(due.row));
    }
    RetryClock::time_point next = RetryClock::time_point::max();
    if (!delayed_.empty()) {
      next = delayed_.begin()->first;
    }
    if (const auto holdEnd = pacing_.NextHoldEnd(now)) {
      next = std::min(next, *holdEnd);
    }
    return next;
  }
  // Takes the next row still listed that waits for `host`; it counts as
  // waiting until Started or WaitAgain says what became of it, so that the
  // starter does not end while a worker may still give it back. The row's
  // own worker says Started before its transfer can leave the place, so
  // that a starter woken by the place's return finds the row started, and
  // none waits for the thread that started it.
  std::optional<WaitingRow> TakeNext(const std::string& host) {
    const std::lock_guard lock(mutex_);
    const auto found = waiting_.find(host);
    if (found == waiting_.end() || !pacing_.MayBegin(host, RetryClock::now())) {
      return std::nullopt;
    }
    std::deque<WaitingRow>& waiting = found->second;
    std::optional<WaitingRow> next;
    while (!next && !waiting.empty()) {
      if (!context.window->RowGone(rows[waiting.front().index].id)) {
        next = std::move(waiting.front());
      }
      waiting.pop_front();
    }
    if (waiting.empty()) {
      waiting_.erase(found);
    }
    if (next) {
      ++starting_;
      pacing_.Began(host);
    }
    return next;
  }
  // The row that TakeNext gave has started.
  void Started() {
    const std::lock_guard lock(mutex_);
    --starting_;
  }
  // The row that TakeNext gave for `host` never will start.
  void NeverStarted(const std::string& host) {
    const std::lock_guard lock(mutex_);
    --starting_;
    pacing_.Ended(host);
  }
  // Puts the row that TakeNext gave back at the head of its host's rows.
  void WaitAgain(const std::string& host, WaitingRow row) {
    const std::lock_guard lock(mutex_);
    waiting_[host].push_front(std::move(row));
    --starting_;
    pacing_.Ended(host);
  }
  // The hosts that rows wait for now and that may begin one now.
  std::vector<std::string> WaitedForHosts() {
    const std::lock_guard lock(mutex_);
    const RetryClock::time_point now = RetryClock::now();
    std::vector<std::string> hosts;
    for (const auto& waiting : waiting_) {
      if (pacing_.MayBegin(waiting.first, now)) {
        hosts.push_back(waiting.first);
      }
    }
    return hosts;
  }
  // Whether the starter is to go on: true while rows wait, start or wait to
  // try again; false ends it, and a row that a redirect sends to wait, or
  // that is to try again, later starts another.
  bool KeepStarting() {
    const std::lock_guard lock(mutex_);
    starterRuns_ = !waiting_.empty() || starting_ > 0 || !delayed_.empty();
    return starterRuns_;
  }
  // The starter ended before it was done, as memory ran out.
  void StarterEnded() {
    const std::lock_guard lock(mutex_);
    starterRuns_ = false;
  }

 private:
  // Puts `row` among the rows that wait for `host`, in row order.
  void WaitInRowOrderLocked(const std::string& host, WaitingRow row) {
    std::deque<WaitingRow>& waiting = waiting_[host];
    const auto later = std::upper_bound(
        waiting.begin(), waiting.end(), row.index,
        [](std::size_t index, const WaitingRow& other) { return index < other.index; });
    waiting.insert(later, std::move(row));
  }

  std::mutex mutex_;
  WaitingRows waiting_;
  std::multimap<RetryClock::time_point, DelayedRow> delayed_;
  HostPacing pacing_;
  int starting_ = 0;
  bool starterRuns_ = true;
};

void PassPlaceOn(const std::shared_ptr<Run>& run, DownloadPlace place);

// What a worker runs once it has handed its place on; see SetPlaceHandedOnHook.
std::function<void()>& PlaceHandedOnHook() {
  static auto* const hook = new std::function<void()>;
  return *hook;
}

void WaitAtRedirectsHost(const std::shared_ptr<Run>& run, WaitingRow row);
void RetryLater(const std::shared_ptr<Run>& run, const std::string& host, WaitingRow row,
                RetryClock::time_point at);

// Saves `run`'s `row`, its transfer in `place`; the places the transfer
// leaves, it passes on.
void RunRow(const std::shared_ptr<Run>& run, WaitingRow row, DownloadPlace place) {
  // A row whose turn comes after a stop stays untouched.
  if (HttpClientStopping()) {
    return;
  }
  // A row that goes on from a redirect goes on with the same try.
  const int tries = row.redirect ? row.tries : row.tries + 1;
  const std::string host = DownloadHostOf(run->rows[row.index].cells.address);
  RowNext next = DownloadWorker(
      run->context, run->press, static_cast<int>(row.index + 1), tries, run->rows[row.index],
      std::move(place), [run](DownloadPlace left) { PassPlaceOn(run, std::move(left)); },
      [&](RetryClock::duration wait, bool fewerPlaces) {
        run->HoldHost(host, RetryClock::now() + wait, fewerPlaces);
      },
      std::move(row.redirect));
  if (next.redirect) {
    WaitAtRedirectsHost(run, {row.index, std::move(next.redirect), tries});
  } else if (next.retryAt) {
    RetryLater(run, host, {row.index, std::nullopt, tries}, *next.retryAt);
  }
}

// The worker of `row`, which TakeNext gave, in the place `held` holds.
std::function<void()> RowWork(const std::shared_ptr<Run>& run, WaitingRow row,
                              const std::shared_ptr<DownloadPlace>& held) {
  return [run, row = std::move(row), held, host = held->Host()]() mutable {
    run->Started();
    RunRow(run, std::move(row), std::move(*held));
    if (run->Ended(host)) {
      WakeDownloadPlaceWaiters();
    }
  };
}

// Called by a worker as its transfer leaves `place`'s host: the place goes
// straight to the next row that waits for that host, on a thread that the
// worker starts, so that a long list costs the starter no wake-up a row. It
// goes back to the host when no row waits there or no thread may start
// now, and the starter then takes over.
void PassPlaceOn(const std::shared_ptr<Run>& run, DownloadPlace place) {
  if (HttpClientStopping()) {
    return;
  }
  // Declared first, so that the place goes back only once the row it was
  // meant for has started or waits again, where the starter woken by it
  // finds the row.
  std::shared_ptr<DownloadPlace> held;
  // Nothing here may fail the transfer that hands the place on: memory
  // running out leaves the next row untouched, like a row whose thread
  // cannot be started, and the place goes back.
  try {
    held = std::make_shared<DownloadPlace>(std::move(place));
    const std::string host = held->Host();
    std::optional<WaitingRow> next = run->TakeNext(host);
    if (!next) {
      return;
    }
    bool handedOn = false;
    try {
      handedOn = TryStartLiveWorker(LiveDownloads(), RowWork(run, *next, held));
    } catch (...) {
      // The row's worker never ran, so it never said it started.
      run->NeverStarted(host);
      return;
    }
    if (!handedOn) {
      run->WaitAgain(host, std::move(*next));
      return;
    }
  } catch (...) {
    return;
  }
  if (PlaceHandedOnHook()) {
    PlaceHandedOnHook()();
  }
}

// The host of each address, as DownloadHostOf gives it. A
// list's addresses share their picture host's beginning, and an address
// whose scheme and authority are those of one read before has its host, so
// a long list is read by one comparison a row. An address refused later,
// for its path, fails at its download.
class RowHosts {
 public:
  std::string Of(std::string_view address) {
    const std::size_t scheme = address.find("://");
    const std::size_t end = scheme == std::string_view::npos
                                ? std::string_view::npos
                                : address.find_first_of("/?#\\", scheme + 3);
    const std::string_view origin = address.substr(0, end);
    if (end == std::string_view::npos || origin != lastOrigin_) {
      std::string host = DownloadHostOf(address);
      // An address refused for what follows its authority says nothing of
      // the next one's.
      if (host.empty()) {
        return host;
      }
      lastOrigin_ = std::string(origin);
      lastHost_ = std::move(host);
    }
    return lastHost_;
  }

 private:
  std::string lastOrigin_;
  std::string lastHost_;
};

// Starts the worker of every row that waits for a host with a place free
// now, in row order at each host; true when it started one.
bool StartRowsWithAPlace(const std::shared_ptr<Run>& run) {
  bool started = false;
  for (const std::string& host : run->WaitedForHosts()) {
    for (DownloadPlace place = TryDownloadPlace(host); place; place = TryDownloadPlace(host)) {
      std::optional<WaitingRow> next = run->TakeNext(host);
      if (!next) {
        break;
      }
      bool began = false;
      try {
        began = StartLiveWorker(
            LiveDownloads(),
            RowWork(run, std::move(*next), std::make_shared<DownloadPlace>(std::move(place))));
      } catch (...) {
        // The row's worker never ran, so it never said it started.
        run->NeverStarted(host);
        throw;
      }
      if (!began) {
        run->NeverStarted(host);
      }
      started = true;
    }
  }
  return started;
}

// Starts the worker of every row of `run` that waits for a place, each once
// its host has one and may begin it, and every row that waits to try again
// once its time has come, until no row waits or is starting.
void StartWaitingRows(const std::shared_ptr<Run>& run) {
  try {
    while (!HttpClientStopping()) {
      const std::uint64_t seen = DownloadPlacesGivenBack();
      const RetryClock::time_point next = run->MoveDueRows();
      if (!StartRowsWithAPlace(run)) {
        if (!run->KeepStarting()) {
          return;
        }
        WaitForDownloadPlaceGivenBack(seen, next);
      }
    }
  } catch (...) {
    // A row that a redirect sends to wait later starts a starter again.
    run->StarterEnded();
    throw;
  }
}

// Starts the worker of every row of `run`, each once the host its address
// names has a place for it, in row order at each host, so that a host
// whose places are all taken holds back no row of another. A row with no
// title needs no place, nor does one whose address names no host: their
// workers end at once. A row that a query cleared away since the press
// needs no worker.
void StartRowWorkers(const std::shared_ptr<Run>& run) {
  const std::lock_guard turn(StartingTurn());
  RowHosts hosts;
  for (std::size_t index = 0; index < run->rows.size(); ++index) {
    const PictureRow& cells = run->rows[index].cells;
    std::string host = cells.title.empty() ? std::string() : hosts.Of(cells.address);
    if (host.empty()) {
      StartLiveWorker(LiveDownloads(), [run, index] {
        RunRow(run, {index, std::nullopt}, {});
      });
    } else {
      run->Wait(std::move(host), index);
    }
  }
  StartWaitingRows(run);
}

// Starts a starter for `run`'s waiting rows, for a caller that found none
// running. A thread that cannot be started leaves the press's waiting rows
// untouched, as it leaves a row whose worker cannot start.
void StartStarter(const std::shared_ptr<Run>& run) {
  StartWorkerThread([run] {
    try {
      StartWaitingRows(run);
    } catch (const std::bad_alloc&) {
      // Memory ran out: the rows that wait stay untouched.
    }
  });
}

// Puts a row whose try may pass later aside until `at`, holding no thread
// and no place, and sees that a starter runs to start it then among the
// rows that wait for `host`, its address's.
void RetryLater(const std::shared_ptr<Run>& run, const std::string& host, WaitingRow row,
                RetryClock::time_point at) {
  if (HttpClientStopping()) {
    return;
  }
  if (run->WaitToRetry(host, std::move(row), at)) {
    StartStarter(run);
    return;
  }
  // The starter may be waiting past the row's time.
  WakeDownloadPlaceWaiters();
}

// Puts a row that a redirect sent to a host with no place free among the
// rows that wait for that host, where it holds no thread, and sees that a
// starter runs for them.
void WaitAtRedirectsHost(const std::shared_ptr<Run>& run, WaitingRow row) {
  if (HttpClientStopping()) {
    return;
  }
  const std::string host = row.redirect->host;
  if (run->WaitAfterRedirect(host, std::move(row))) {
    StartStarter(run);
    return;
  }
  // A place there may have come free after the download found none, and
  // before the row waited: the starter, woken by it, may have looked
  // already.
  if (DownloadPlace place = TryDownloadPlace(host)) {
    PassPlaceOn(run, std::move(place));
  }
}

}  // namespace

void SetPlaceHandedOnHook(std::function<void()> hook) { PlaceHandedOnHook() = std::move(hook); }

void DownloadAll(const DownloadContext& context) {
  std::vector<ListedRow> rows = context.window->ListedRows();
  if (rows.empty()) {
    return;
  }
  // Starting a thousand threads, and claiming their names, would hold the
  // window's thread for tens of milliseconds, and the rows wait for their
  // hosts: a thread of its own starts them.
  StartWorkerThread([context, rows = std::move(rows)]() mutable {
    try {
      StartRowWorkers(std::make_shared<Run>(std::move(context), std::move(rows)));
    } catch (const std::bad_alloc&) {
      // Memory ran out for the press: the rows not yet started stay
      // untouched, as rows whose threads cannot be started do.
    }
  });
}


}  // namespace vexa
