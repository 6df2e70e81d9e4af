// The download command: every row of the picture list is saved as a file in
// the download folder beside the program, one worker thread per row, and the
// row's status cell then reads "下载成功" or "下载失败".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "window/window_operations.h"

namespace vexa {

// "下载成功" and "下载失败"
inline constexpr std::string_view PictureSaved = "\xCF\xC2\xD4\xD8\xB3\xC9\xB9\xA6";
inline constexpr std::string_view PictureNotSaved = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";

// How a row's download ended, beyond its status.
struct RowReport {
  // Why the picture was not saved (see FailureReason); empty when it was.
  std::string reason;
  // How many times the picture was asked for.
  int tries = 1;
  // The bytes of the saved file; 0 when none was saved.
  std::uint64_t bytes = 0;
};

struct DownloadContext {
  // The window whose rows are downloaded, kept as long as a worker may
  // still report.
  std::shared_ptr<WindowOperations> window;
  // The folder that holds the program file.
  std::filesystem::path programDirectory;
  // Told how a row's download ended, on the worker's thread, right before
  // the row's status is set, for a front end that says why a row failed;
  // may be empty.
  std::function<void(RowId row, const RowReport& report)> rowReported = {};
  // How many times at most a row's download that failed in a way that may
  // pass (see MayPassLater) is tried again. Between tries the row holds no
  // thread and no place: it waits as RetryWait says, and a host that said
  // it is overloaded holds back its other rows of the press as long. The
  // window tries nothing again.
  int retries = 0;
};

// Download workers alive at one time, of all hosts and presses together.
// A worker lives while its transfer holds one of its host's places; a row
// that a redirect sends to a host with no place free waits for one there
// without a worker. So this leaves room for several hosts at once.
inline constexpr int kMostLiveDownloads = 64;

// Reads the rows once, with their identities, and has a worker thread per
// row started, in row order at each host, so that the window's thread
// returns at once: a row's worker starts once the host of its address has a
// place for it (kDownloadsPerHost each), and runs in that place. A place
// leaves its worker as soon as the transfer ends or is redirected to
// another host, and goes straight to the next row of its host, so one slow
// host never holds back another host's rows. A row that a redirect sends to
// a host whose places are all taken gives up its thread, waits among the
// press's rows of that host, and goes on from the redirect once a place
// there is free, its redirects still counted. The rows of a later
// press start once the earlier press's have all started. A thread that
// cannot be started leaves its row untouched, and none is started once
// transfers have stopped. Within one press no row's picture replaces
// another row's: names are claimed for the press, in row order (see
// ClaimNames).
void DownloadAll(const DownloadContext& context);

// Runs `hook` in every worker right after it has started the next row of its
// host in the place its transfer left, before that worker goes on; an empty
// hook runs nothing. Set only while no worker runs: a test holds a worker
// there to see that no other row, nor a later press, waits for it.
void SetPlaceHandedOnHook(std::function<void()> hook);

}  // namespace vexa
