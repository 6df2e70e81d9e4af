#include "regex/regex_object.h"

#include <re2/re2.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "regex/re2_syntax.h"
#include "text/mapped_utf8.h"
#include "text/marker_search.h"
#include "text/page_conversion.h"

namespace vexa {

namespace {

// An offset in a subject, which has less than 4 GiB: half the room of a
// size_t.
using Offset = std::uint32_t;

// Kept in blocks rather than in one growing array: the offsets of a page's
// matches take a third of the page's size, and a growing array holds its old
// and its new copy at once each time it moves.
using Offsets = std::deque<Offset>;

// The offsets of a group that took no part in its match.
constexpr Offset kUnset = std::numeric_limits<Offset>::max();

}  // namespace

// The subject of a search and, per match, the start and end offsets in it of
// the match and of each group in turn; kUnset for a group that took no part.
struct RegexObject::Matches {
  std::shared_ptr<const Text> subject;
  std::size_t groupCount = 0;
  Offsets offsets;

  std::size_t Stride() const { return 2 * (groupCount + 1); }
  std::size_t Count() const { return offsets.size() / Stride(); }
};

namespace {

// Memory for one compiled pattern and its cached automata. RE2 compiles a
// pattern only within this budget, and when the automata of a search outgrow
// it, the search goes on, slower but still linear, without them: the budget
// never costs a result.
constexpr std::int64_t kPatternMemory = 32 << 20;

// `pattern` (code page 936) compiled by RE2 with the component's meaning;
// null when RE2 rejects it.
std::unique_ptr<const RE2> Compile(std::string_view pattern, bool caseSensitive, bool multiline) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  // Folding lets k and s match the Kelvin and long s signs too; code page 936
  // has neither, so \w stays ASCII on every subject.
  options.set_case_sensitive(caseSensitive);
  options.set_max_mem(kPatternMemory);
  // A library never writes to the program's standard error.
  options.set_log_errors(false);
  // `.` already stops at a line feed only; "(?m)" makes ^ and $ match at
  // every line feed too.
  const std::string syntax = (multiline ? "(?m)" : "") + ToRe2Syntax(AnsiToUtf8(pattern));
  auto compiled = std::make_unique<const RE2>(syntax, options);
  return compiled->ok() ? std::move(compiled) : nullptr;
}

// `subject` as the objects of this thread hold it: the latest subject that
// one of them searched, when one still holds it and its bytes are the same,
// or else a new copy. A query searches its page with several objects in
// turn, which then share one copy.
std::shared_ptr<const Text> HeldSubject(std::string_view subject) {
  thread_local std::weak_ptr<const Text> latest;
  std::shared_ptr<const Text> held = latest.lock();
  if (!held || *held != subject) {
    held = std::make_shared<const Text>(subject);
    latest = held;
  }
  return held;
}

// The index of the UTF-8 character after the one that starts at `text[i]`.
std::size_t NextCharacter(std::string_view text, std::size_t i) {
  ++i;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
    ++i;
  }
  return i;
}

// Every match of `pattern` in `subject` from left to right (the first only
// without `global`), an empty match moving the next try on by one character,
// found in the UTF-8 form of `subject` and given as offsets in `subject`
// itself. Nothing when `subject` has no UTF-8 form (4 GiB or more).
std::optional<Offsets> FindMatches(const RE2& pattern, bool global, std::string_view subject) {
  const std::optional<MappedUtf8> mapped = MapToUtf8(subject);
  if (!mapped) {
    return std::nullopt;
  }
  const re2::StringPiece text(mapped->Utf8().data(), mapped->Utf8().size());
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(pattern.NumberOfCapturingGroups()) +
                                       1);
  const auto origin = [&](const char* at) {
    return static_cast<Offset>(mapped->Origin(static_cast<std::size_t>(at - text.data())));
  };
  Offsets offsets;
  for (std::size_t start = 0; start <= text.size();) {
    if (!pattern.Match(text, start, text.size(), RE2::UNANCHORED, groups.data(),
                       static_cast<int>(groups.size()))) {
      break;
    }
    for (const re2::StringPiece& group : groups) {
      const bool set = group.data() != nullptr;
      offsets.push_back(set ? origin(group.data()) : kUnset);
      offsets.push_back(set ? origin(group.data() + group.size()) : kUnset);
    }
    if (!global) {
      break;
    }
    const std::size_t end = static_cast<std::size_t>(groups[0].end() - text.data());
    start = groups[0].empty() ? NextCharacter(text, end) : end;
  }
  return offsets;
}

// Appends `replacement` to `out` for the match whose group texts `group(n)`
// gives (n = 0 for the match), in the component's syntax: $$, $&, $`, $', and
// $n or $nn for an existing group 1 to 99; any other dollar stands for itself.
// A dollar is never the second byte of a code page 936 character, so the
// replacement is read byte by byte.
template <typename Group>
void AppendReplacement(Text& out, std::string_view replacement, std::string_view before,
                       std::string_view after, std::size_t groupCount, Group group) {
  const auto digit = [&](std::size_t i) -> std::optional<std::size_t> {
    if (i < replacement.size() && replacement[i] >= '0' && replacement[i] <= '9') {
      return replacement[i] - '0';
    }
    return std::nullopt;
  };
  for (std::size_t i = 0; i < replacement.size();) {
    const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
    if (replacement[i] != '$' || next == '\0') {
      out.push_back(replacement[i++]);
    } else if (next == '$') {
      out.push_back('$');
      i += 2;
    } else if (next == '&' || next == '`' || next == '\'') {
      out.append(next == '&' ? group(0) : next == '`' ? before : after);
      i += 2;
    } else if (const auto first = digit(i + 1)) {
      const auto second = digit(i + 2);
      const std::size_t twoDigits = second ? *first * 10 + *second : 0;
      if (twoDigits >= 1 && twoDigits <= groupCount) {
        out.append(group(twoDigits));
        i += 3;
      } else if (*first >= 1 && *first <= groupCount) {
        out.append(group(*first));
        i += 2;
      } else {
        out.push_back(replacement[i++]);
      }
    } else {
      out.push_back(replacement[i++]);
    }
  }
}

}  // namespace

RegexObject RegexObject::Copy() const {
  RegexObject copy;
  copy.pattern_ = pattern_;
  copy.matches_ = matches_;
  return copy;
}

bool RegexObject::Search(std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiline, bool global, bool quotePlaceholder) {
  pattern_.clear();
  matches_.reset();
  try {
    Text text = quotePlaceholder ? ReplaceAll(pattern, QuotePlaceholder, "\"") : Text(pattern);
    const std::unique_ptr<const RE2> compiled = Compile(text, caseSensitive, multiline);
    if (!compiled) {
      return false;
    }
    pattern_ = std::move(text);
    std::shared_ptr<const Text> held = HeldSubject(subject.substr(0, subject.find('\0')));
    std::optional<Offsets> offsets = FindMatches(*compiled, global, *held);
    if (!offsets) {
      return false;
    }
    matches_ = std::make_shared<const Matches>(
        Matches{std::move(held), static_cast<std::size_t>(compiled->NumberOfCapturingGroups()),
                std::move(*offsets)});
    return true;
  } catch (const std::bad_alloc&) {
    // A subject that memory cannot hold with its UTF-8 form finds nothing,
    // like any other search that cannot run.
    pattern_.clear();
    return false;
  }
}

Text RegexObject::PatternText() const { return pattern_; }

std::string_view RegexObject::GroupBytes(std::size_t index, std::size_t group) const {
  if (!matches_ || index >= matches_->Count() || group > matches_->groupCount) {
    return {};
  }
  const std::size_t at = index * matches_->Stride() + 2 * group;
  const Offset start = matches_->offsets[at];
  const Offset end = matches_->offsets[at + 1];
  const std::string_view subject(*matches_->subject);
  if (start == kUnset || end < start || end > subject.size()) {
    return {};
  }
  return subject.substr(start, end - start);
}

Text RegexObject::ReplaceMatches(std::string_view replacement) const {
  if (!matches_) {
    return {};
  }
  const std::string_view subject(*matches_->subject);
  Text out;
  std::size_t copied = 0;
  for (std::size_t index = 0; index < matches_->Count(); ++index) {
    const Offset start = matches_->offsets[index * matches_->Stride()];
    const Offset end = matches_->offsets[index * matches_->Stride() + 1];
    out.append(subject.substr(copied, start - copied));
    AppendReplacement(out, replacement, subject.substr(0, start), subject.substr(end),
                      matches_->groupCount,
                      [&](std::size_t group) { return GroupBytes(index, group); });
    copied = end;
  }
  out.append(subject.substr(copied));
  return out;
}

int RegexObject::MatchCount() const { return matches_ ? static_cast<int>(matches_->Count()) : 0; }

Text RegexObject::MatchText(int matchNumber) const {
  return matchNumber < 1 ? Text() : Text(GroupBytes(matchNumber - 1, 0));
}

Text RegexObject::SubMatchText(int matchNumber, int groupNumber) const {
  return matchNumber < 1 || groupNumber < 1 ? Text()
                                            : Text(GroupBytes(matchNumber - 1, groupNumber));
}

int RegexObject::SubMatchCount() const {
  return MatchCount() > 0 ? static_cast<int>(matches_->groupCount) : 0;
}

}  // namespace vexa
