// The process-wide name of the download folder. Collection queries replace it
// while download workers read it; each reader gets one whole name.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vexa {

// "图集": the name every run starts with, from the creation of its window on.
inline constexpr std::string_view DefaultDownloadFolderName = "\xCD\xBC\xBC\xAF";

Text CurrentDownloadFolderName();
void ReplaceDownloadFolderName(Text name);

// The exit routine: lets the name go. A worker that reads it later gets the
// empty name.
void ReleaseDownloadFolderName();

}  // namespace vexa
