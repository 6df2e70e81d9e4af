// Why a row's picture was not saved, in a few English words that stay the
// same from release to release, so that scripts may count and match them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "http/file_download.h"

namespace vexa {

// What became of a picture's file after its download, when that failed.
enum class FileFailure {
  None,
  FolderRefused,  // the download folder refused the temporary file
  OutOfRoom,      // the free space floor, or a full file system or quota
  WriteFailed,    // any other failed write
  NameRefused,    // the file's name was refused, or could not be made
};

// The most bytes of a media type that a reason shows: the host writes it.
inline constexpr std::size_t kMostReasonTypeBytes = 64;

// The reason of a download that ended without a picture to save: the
// transfer's failure ("reset", "cut short", ...), what its file met
// ("disk full", ...), the status of an answer that was no success
// ("http 404"), or what its body held instead ("empty", "not a picture:
// text/html"). Empty when the answer holds a picture and its file met
// nothing.
std::string FailureReason(const DownloadResult& answer, FileFailure file);

// The reason of a transfer's own failure; empty for None and SinkRefused,
// whose reasons lie elsewhere.
std::string_view TransferFailureReason(DownloadFailure failure);

}  // namespace vexa
