// Where a picture is saved: the program directory, the download folder and
// the picture's base name, all checked so that a name from a remote page
// can neither leave the program directory nor land where a Windows file name
// could not, and one album gives the same files on every system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexa {

// The download folder for `folderName` (code page 936; "\" and "/" separate
// folders); the program directory itself for an empty name. Nothing when
// the name is refused.
std::optional<std::filesystem::path> DownloadFolderPath(const std::filesystem::path& programDirectory,
                                                        std::string_view folderName);

// The file for `baseName` + ".jpg" in the download folder, or nothing when
// either name is refused or the base name is empty.
std::optional<std::filesystem::path> PictureFilePath(const std::filesystem::path& programDirectory,
                                                     std::string_view folderName,
                                                     std::string_view baseName);

// The file of `baseName` as the file system tells file names apart: the names of one
// file compare equal, whatever the case of their letters or the way their
// folders are separated ("A\\b" and "a/B"). Windows' view, so that one album
// gives the same files on every system. Nothing when PictureFilePath would
// refuse the name.
std::optional<std::string> ComparableBaseName(std::string_view baseName);

}  // namespace vexa
