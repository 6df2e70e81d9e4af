// Arbitrary patterns over arbitrary subjects: Search never crashes or hangs,
// what it reports holds together, and plain words are found where a plain
// text search finds them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "regex/regex_object.h"
#include "tests/fuzz/require_property.h"
#include "text/text.h"

namespace vexa {
namespace {

using fuzz::Require;

// Matches read in full; the rest only counted, to keep each run short.
constexpr int kMatchesRead = 64;
// Subject bytes searched. Each search call is linear, but a pattern such as
// `a*b|a` makes every one of n matches scan the rest of the subject first.
constexpr std::size_t kSubjectBytes = 8192;

// `text` up to its first NUL byte: what a search sees of it.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

void CheckResults(const RegexObject& regex, std::string_view subject, bool found) {
  const int count = regex.MatchCount();
  const int groups = regex.SubMatchCount();
  Require(count >= 0 && groups >= 0, "counts are never negative");
  Require(found || (count == 0 && groups == 0), "a failed search has no matches");
  Require(count > 0 || groups == 0, "no groups without a match");
  std::size_t matchedBytes = 0;
  for (int match = -1; match <= count + 1 && match <= kMatchesRead; ++match) {
    const Text text = regex.MatchText(match);
    matchedBytes += text.size();
    Require(match >= 1 && match <= count ? subject.find(text) != Text::npos : text.empty(),
            "a match is a piece of the subject, and only existing matches have text");
    for (int group = -1; group <= groups + 1; ++group) {
      const Text part = regex.SubMatchText(match, group);
      Require(part.empty() || (match >= 1 && match <= count && group >= 1 && group <= groups &&
                               text.find(part) != Text::npos),
              "a group is a piece of its match, and only existing groups have text");
    }
  }
  if (count <= kMatchesRead && subject.size() <= 4096) {
    Require(regex.ReplaceMatches("$&") == (found ? subject : ""),
            "matches replaced by themselves give the subject back");
    Require(regex.ReplaceMatches("").size() == (found ? subject.size() - matchedBytes : 0),
            "matches removed take exactly their bytes away");
    Require(found || regex.ReplaceMatches("<$1$&$`$'$$$99$0>").empty(),
            "nothing is replaced after a failed search");
  }
}

// Whether `pattern` is a plain word (letters, digits, blanks) and `subject`
// plain ASCII: then a plain text search is the reference.
bool IsPlainWordOverAscii(std::string_view pattern, std::string_view subject) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
  };
  return !pattern.empty() && std::all_of(pattern.begin(), pattern.end(), plain) &&
         std::all_of(subject.begin(), subject.end(),
                     [](char c) { return c != '\0' && !IsLeadByte(c); });
}

// Non-overlapping occurrences of `word` in `subject` from the left, ASCII
// letters folded unless `caseSensitive`; at most one without `global`.
int CountOccurrences(std::string_view word, std::string_view subject, bool caseSensitive,
                     bool global) {
  const Text foldedWord = caseSensitive ? Text(word) : AsciiLower(word);
  const Text foldedSubject = caseSensitive ? Text(subject) : AsciiLower(subject);
  int count = 0;
  for (std::size_t at = foldedSubject.find(foldedWord); at != Text::npos && (global || count == 0);
       at = foldedSubject.find(foldedWord, at + word.size())) {
    ++count;
  }
  return count;
}

}  // namespace
}  // namespace vexa

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexa;
  FuzzedDataProvider input(data, size);
  const bool caseSensitive = input.ConsumeBool();
  const bool multiline = input.ConsumeBool();
  const bool global = input.ConsumeBool();
  const bool quotePlaceholder = input.ConsumeBool();
  const Text pattern = input.ConsumeRandomLengthString(512);
  const Text subject = input.ConsumeBytesAsString(kSubjectBytes);
  const std::string_view seen = UpToNul(subject);

  RegexObject regex;
  const bool found =
      regex.Search(pattern, subject, caseSensitive, multiline, global, quotePlaceholder);
  CheckResults(regex, seen, found);
  if (IsPlainWordOverAscii(pattern, seen)) {
    Require(found && regex.MatchCount() == CountOccurrences(pattern, seen, caseSensitive, global),
            "a plain word is found where a plain text search finds it");
  }
  const RegexObject copy = regex.Copy();
  Require(copy.MatchCount() == regex.MatchCount() && copy.PatternText() == regex.PatternText(),
          "a copy reports the same results");
  regex.Search("(x)", "x");
  CheckResults(copy, seen, found);
  return 0;
}
