// Where the window's download folders go: beside the program, as it is used
// from a folder of the user's, unless it runs from where it is installed,
// which is not the user's to write.
#pragma once

#include <filesystem>

namespace vexa {

// The folder that an installed program saves into, in the user's pictures
// folder.
inline constexpr char kInstalledSavingFolderName[] = "Vexa图片下载";

// `programDirectory`, unless it is `installedBinDirectory` (the same folder,
// however either is spelled): then kInstalledSavingFolderName in the user's
// pictures folder, as the desktop's user-dirs.dirs names it, else
// ~/Pictures.
std::filesystem::path SavingFolder(const std::filesystem::path& programDirectory,
                                   const std::filesystem::path& installedBinDirectory);

}  // namespace vexa
