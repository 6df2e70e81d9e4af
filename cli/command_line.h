// The console program's command line: which query runs on which address,
// and what becomes of the rows it lists.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vexa {

enum class QueryKind { Album, UserPage };

struct ConsoleOptions {
  QueryKind query = QueryKind::Album;
  std::string address;  // as typed, UTF-8
  bool download = false;
  // The check box "异形字": name files by row number.
  bool numbered = false;
  bool json = false;
  // Pictures go below this folder's download folder.
  std::filesystem::path into = ".";
  // A picture's address is this followed by the path its page entry gives.
  std::string pictureBase;
  // Accept any certificate, as VEXA_INSECURE=1 does.
  bool insecure = false;
  // How many times a download that failed in a way that may pass is tried
  // again.
  int retries = 0;
};

struct HelpRequest {};
struct VersionRequest {};
struct UsageError {
  std::string reason;  // one line
};

using CommandLine = std::variant<ConsoleOptions, HelpRequest, VersionRequest, UsageError>;

// `arguments` without the program's name, read as GNU programs read theirs:
// the command word first, then options and the address in any order, "--"
// ending the options. The picture base is `defaultPictureBase` unless an
// option gives another. Uses getopt_long, whose place is the process's: one
// thread at a time.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             std::string_view defaultPictureBase);

// An address the queries can fetch: http:// or https:// and a host.
bool IsWebAddress(std::string_view address);

// A base that picture paths can follow: http:// or https://, a host, and a
// final "/".
bool IsPictureBase(std::string_view address);

// How to call the program, with `defaultPictureBase` named.
std::string UsageText(std::string_view defaultPictureBase);

}  // namespace vexa
