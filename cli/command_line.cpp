#include "cli/command_line.h"

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

// What getopt_long returns for the options that have no short form.
enum LongOnly : int { kPictureBase = 256, kInsecure, kRetry };

// A leading "-" returns operands in place instead of moving them to the end,
// so that each option's own argument is known; ":" reports a missing value
// apart from an unknown option.
constexpr char kShortOptions[] = "-:dnjo:hV";
constexpr option kLongOptions[] = {
    {"download", no_argument, nullptr, 'd'},
    {"numbered", no_argument, nullptr, 'n'},
    {"json", no_argument, nullptr, 'j'},
    {"into", required_argument, nullptr, 'o'},
    {"picture-base", required_argument, nullptr, kPictureBase},
    {"insecure", no_argument, nullptr, kInsecure},
    {"retry", required_argument, nullptr, kRetry},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

bool IsOptionCode(int code) {
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && known.val == code) {
      return true;
    }
  }
  return false;
}

// One thing on the command line, as getopt_long reads it.
struct CommandLineItem {
  enum class Kind { Option, Operand, MissingValue, Unknown, End };
  Kind kind = Kind::End;
  int code = 0;  // the option's, for Option and MissingValue
  // An Option's value, an Operand, or the option as typed, for Unknown and
  // MissingValue.
  std::string text;
};

// Walks arguments with getopt_long, which keeps its place in process-wide
// variables: one reader at a time, each starting afresh. Long options must be
// spelled out, and nothing is printed.
class CommandLineReader {
 public:
  explicit CommandLineReader(std::span<const std::string_view> arguments) {
    storage_.reserve(arguments.size() + 1);
    storage_.emplace_back("vexa-cli");
    storage_.insert(storage_.end(), arguments.begin(), arguments.end());
    for (std::string& argument : storage_) {
      argv_.push_back(argument.data());
    }
    argv_.push_back(nullptr);
    // Zero, not one, also forgets where a group of short options stopped.
    optind = 0;
    opterr = 0;
  }
  CommandLineReader(const CommandLineReader&) = delete;
  CommandLineReader& operator=(const CommandLineReader&) = delete;

  CommandLineItem Next() {
    if (optionsEnded_) {
      return NextAfterOptions();
    }
    const int at = optind == 0 ? 1 : optind;
    int longIndex = -1;
    const int code = getopt_long(static_cast<int>(argv_.size() - 1), argv_.data(), kShortOptions,
                                 kLongOptions, &longIndex);
    if (code == -1) {
      // Past "--" or the last argument.
      optionsEnded_ = true;
      return NextAfterOptions();
    }
    if (code == 1) {
      return {CommandLineItem::Kind::Operand, 0, optarg};
    }
    if (code == ':') {
      return MissingValue();
    }
    if (code == '?') {
      return {CommandLineItem::Kind::Unknown, 0, SpelledUnknown()};
    }
    const std::string& argument = storage_[static_cast<std::size_t>(at)];
    if (longIndex >= 0 && !SpelledOut(argument, kLongOptions[longIndex].name)) {
      return {CommandLineItem::Kind::Unknown, 0, argument};
    }
    return {CommandLineItem::Kind::Option, code, optarg != nullptr ? optarg : ""};
  }

 private:
  static bool SpelledOut(std::string_view argument, std::string_view name) {
    argument.remove_prefix(2);
    return argument.starts_with(name) &&
           (argument.size() == name.size() || argument[name.size()] == '=');
  }

  // A value is missing only after the last argument, which names the option.
  // Some getopt_long report a value given to an option that takes none the
  // same way: that is an unknown option, as glibc's reports it.
  CommandLineItem MissingValue() const {
    const std::string& argument = storage_[static_cast<std::size_t>(optind - 1)];
    if (!argument.starts_with("--")) {
      return {CommandLineItem::Kind::MissingValue, optopt, {'-', static_cast<char>(optopt)}};
    }
    for (const option& known : kLongOptions) {
      if (known.name != nullptr && known.val == optopt && known.has_arg == required_argument &&
          SpelledOut(argument, known.name)) {
        return {CommandLineItem::Kind::MissingValue, optopt, argument};
      }
    }
    return {CommandLineItem::Kind::Unknown, 0, argument};
  }

  // An unknown long option, or a known one given a value, has been passed
  // over whole; an unknown short one is a letter of its group.
  std::string SpelledUnknown() const {
    if (optopt == 0 || IsOptionCode(optopt)) {
      return storage_[static_cast<std::size_t>(optind - 1)];
    }
    return {'-', static_cast<char>(optopt)};
  }

  CommandLineItem NextAfterOptions() {
    if (optind >= static_cast<int>(storage_.size())) {
      return {};
    }
    return {CommandLineItem::Kind::Operand, 0, storage_[static_cast<std::size_t>(optind++)]};
  }

  std::vector<std::string> storage_;
  std::vector<char*> argv_;
  bool optionsEnded_ = false;
};

// Whether --help or --version stands anywhere among the options, whatever
// else the line holds; the first of them wins.
std::optional<CommandLine> FindHelpOrVersion(std::span<const std::string_view> arguments) {
  CommandLineReader reader(arguments);
  for (CommandLineItem item = reader.Next(); item.kind != CommandLineItem::Kind::End;
       item = reader.Next()) {
    if (item.kind == CommandLineItem::Kind::Option && item.code == 'h') {
      return HelpRequest{};
    }
    if (item.kind == CommandLineItem::Kind::Option && item.code == 'V') {
      return VersionRequest{};
    }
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

// Applies one option to `options`; the reason when its value does not fit.
std::optional<std::string> ApplyOption(const CommandLineItem& item, ConsoleOptions& options) {
  switch (item.code) {
    case 'd':
      options.download = true;
      break;
    case 'n':
      options.numbered = true;
      break;
    case 'j':
      options.json = true;
      break;
    case 'o':
      options.into = item.text;
      break;
    case kPictureBase:
      options.pictureBase = item.text;
      if (!IsPictureBase(options.pictureBase)) {
        return "--picture-base must begin with http:// or https:// and a host, and end with /";
      }
      break;
    case kInsecure:
      options.insecure = true;
      break;
    case kRetry:
      if (!ReadRetries(item.text, options.retries)) {
        return "--retry needs a number from 0 to " + std::to_string(kMostRetries);
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::string MissingValueReason(const CommandLineItem& item) {
  switch (item.code) {
    case 'o':
      return item.text + " needs a folder";
    case kRetry:
      return item.text + " needs a number from 0 to " + std::to_string(kMostRetries);
    default:
      return item.text + " needs an address";
  }
}

// Reads the options and the one address after the command into `options`;
// the reason when the arguments do not fit.
std::optional<std::string> ReadOptions(std::span<const std::string_view> arguments,
                                       ConsoleOptions& options) {
  bool addressGiven = false;
  CommandLineReader reader(arguments);
  for (CommandLineItem item = reader.Next(); item.kind != CommandLineItem::Kind::End;
       item = reader.Next()) {
    switch (item.kind) {
      case CommandLineItem::Kind::Option:
        if (std::optional<std::string> reason = ApplyOption(item, options)) {
          return reason;
        }
        break;
      case CommandLineItem::Kind::Operand:
        if (addressGiven) {
          return "one ADDRESS only, not also " + item.text;
        }
        options.address = item.text;
        addressGiven = true;
        break;
      case CommandLineItem::Kind::MissingValue:
        return MissingValueReason(item);
      case CommandLineItem::Kind::Unknown:
        return "unknown option " + item.text;
      case CommandLineItem::Kind::End:
        break;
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
  if (std::optional<CommandLine> request = FindHelpOrVersion(arguments)) {
    return *request;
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
         "  -d, --download      then save every picture as 下载全部 does, and print each\n"
         "                      row's status (下载成功 or 下载失败) as its download ends\n"
         "  -n, --numbered      name the files by row number (1.jpg, 2.jpg, ...), as the\n"
         "                      check box 异形字 does, instead of by title\n"
         "  -o, --into=DIR      save into DIR/<download folder>/, the download folder being\n"
         "                      图集, or the author's name after user (default: the\n"
         "                      current folder)\n"
         "  -j, --json          print one JSON object per line instead\n"
         "  --picture-base=URL  the picture host's base address, http:// or https:// and\n"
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
         "  -h, --help          print this help and exit\n"
         "  -V, --version       print the version and exit\n"
         "\n"
         "An option's value follows it as the next argument or after \"=\"; \"--\" ends the\n"
         "options, so that an ADDRESS may begin with \"-\".\n"
         "\n"
         "Certificates are checked against CURL_CA_BUNDLE, else SSL_CERT_FILE, else the\n"
         "system's store.\n"
         "\n"
         "Exit status: 0 when every row was listed (and saved, with --download); 1 when a\n"
         "row was not saved; 2 for a usage error, or a page that gave no rows; 128 and\n"
         "the signal's number when interrupted (130 for Ctrl-C).\n";
}

}  // namespace vexa
