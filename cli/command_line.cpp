#include "cli/command_line.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "download/retry_policy.h"

namespace vexa {
namespace {

// `text` begins with `prefix`, ASCII letters compared without case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

// `address` with `scheme` cut off, when it begins with it and a host follows.
std::optional<std::string_view> AfterSchemeWithHost(std::string_view address,
                                                    std::string_view scheme) {
  if (!StartsWithIgnoringCase(address, scheme)) {
    return std::nullopt;
  }
  const std::string_view rest = address.substr(scheme.size());
  if (rest.empty() || rest.front() == '/') {
    return std::nullopt;
  }
  return rest;
}

std::optional<QueryKind> ReadQueryKind(std::string_view command) {
  if (command == "album") {
    return QueryKind::Album;
  }
  if (command == "user") {
    return QueryKind::UserPage;
  }
  return std::nullopt;
}

// Reads a count of tries again, from 0 to kMostRetries, into `retries`.
bool ReadRetries(std::string_view text, int& retries) {
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count < 0 ||
      count > kMostRetries) {
    return false;
  }
  retries = count;
  return true;
}

// Reads the options and the one address after the command into `options`;
// the reason when the arguments do not fit.
std::optional<std::string> ReadOptions(std::span<const std::string_view> arguments,
                                       ConsoleOptions& options) {
  bool addressGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool valueFollows = i + 1 < arguments.size();
    if (argument == "--download") {
      options.download = true;
    } else if (argument == "--numbered") {
      options.numbered = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--insecure") {
      options.insecure = true;
    } else if (argument == "--into") {
      if (!valueFollows) {
        return "--into needs a folder";
      }
      options.into = std::string(arguments[++i]);
    } else if (argument == "--retry") {
      if (!valueFollows || !ReadRetries(arguments[++i], options.retries)) {
        return "--retry needs a number from 0 to " + std::to_string(kMostRetries);
      }
    } else if (argument == "--picture-base") {
      if (!valueFollows) {
        return "--picture-base needs an address";
      }
      options.pictureBase = arguments[++i];
      if (!IsPictureBase(options.pictureBase)) {
        return "--picture-base must begin with http:// or https:// and a host, and end with /";
      }
    } else if (argument.starts_with("-")) {
      return "unknown option " + std::string(argument);
    } else if (addressGiven) {
      return "one ADDRESS only, not also " + std::string(argument);
    } else {
      options.address = argument;
      addressGiven = true;
    }
  }
  if (!addressGiven) {
    return "ADDRESS is missing";
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             std::string_view defaultPictureBase) {
  for (const std::string_view argument : arguments) {
    if (argument == "--help") {
      return HelpRequest{};
    }
    if (argument == "--version") {
      return VersionRequest{};
    }
  }
  if (arguments.empty()) {
    return UsageError{"a command is missing"};
  }
  const std::optional<QueryKind> query = ReadQueryKind(arguments.front());
  if (!query) {
    return UsageError{"unknown command " + std::string(arguments.front())};
  }
  ConsoleOptions options;
  options.query = *query;
  options.pictureBase = defaultPictureBase;
  if (std::optional<std::string> reason = ReadOptions(arguments.subspan(1), options)) {
    return UsageError{std::move(*reason)};
  }
  return options;
}

bool IsWebAddress(std::string_view address) {
  return AfterSchemeWithHost(address, "http://") || AfterSchemeWithHost(address, "https://");
}

bool IsPictureBase(std::string_view address) {
  return IsWebAddress(address) && address.ends_with('/');
}

std::string UsageText(std::string_view defaultPictureBase) {
  return "usage: vexa-cli album ADDRESS [--download] [--numbered] [--into DIR] [--json]\n"
         "                              [--picture-base URL] [--insecure] [--retry N]\n"
         "       vexa-cli user ADDRESS  [--download] [--numbered] [--into DIR] [--json]\n"
         "                              [--picture-base URL] [--insecure] [--retry N]\n"
         "\n"
         "album lists the pictures of an album page, user those of every album that a\n"
         "user page links to, one line per picture: title, address, width and height,\n"
         "separated by tabs. The status bar's texts go to standard error.\n"
         "\n"
         "  --download          then save every picture as 下载全部 does, and print each\n"
         "                      row's status (下载成功 or 下载失败) as its download ends\n"
         "  --numbered          name the files by row number (1.jpg, 2.jpg, ...), as the\n"
         "                      check box 异形字 does, instead of by title\n"
         "  --into DIR          save into DIR/<download folder>/, the download folder being\n"
         "                      图集, or the author's name after user (default: the\n"
         "                      current folder)\n"
         "  --json              print one JSON object per line instead\n"
         "  --picture-base URL  the picture host's base address, http:// or https:// and\n"
         "                      ending in / (default: " +
         std::string(defaultPictureBase) +
         ")\n"
         "  --insecure          accept any certificate over https, as VEXA_INSECURE=1\n"
         "                      does: anyone on the way can then read and change the\n"
         "                      pages, pictures and cookies\n"
         "  --retry N           try a download that failed in a way that may pass (no\n"
         "                      answer, reset, cut short, stalled, 408, 429, 500, 502,\n"
         "                      503, 504) up to N times more (0 to 10), waiting as the\n"
         "                      host's Retry-After asks (at most 60 s) or about 1, 2,\n"
         "                      4 s between tries\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0 when every row was listed (and saved, with --download); 1 when a\n"
         "row was not saved; 2 for a usage error, or a page that gave no rows; 128 and\n"
         "the signal's number when interrupted (130 for Ctrl-C).\n"
         "\n"
         "Certificates are checked against CURL_CA_BUNDLE, else SSL_CERT_FILE, else the\n"
         "system's store.\n";
}

}  // namespace vexa
