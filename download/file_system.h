// The file system as the download workers use it. The operating system's
// calls of the download stay in this file and its source.
#pragma once

#include <filesystem>

#include "text/text.h"

namespace vexa {

bool IsDirectory(const std::filesystem::path& path);

// Creates one directory whose parent exists; a failure is not reported,
// since another worker may have created it a moment ago.
void CreateOneDirectory(const std::filesystem::path& path);

// Writes `bytes` to `path`, creating or replacing the file, whole or not at
// all: the bytes go to a short temporary name in the same folder, which is
// then renamed into place. False, with nothing left behind, when the folder
// is missing or refuses the file, a byte could not be written, another call
// is writing the same path at this moment, or files are no longer written.
bool WriteWholeFile(const std::filesystem::path& path, const ByteBuffer& bytes);

// For the program's exit: removes the files being written under temporary
// names and refuses every later write, so that no partial file outlives the
// program.
void StopWritingFiles();

}  // namespace vexa
