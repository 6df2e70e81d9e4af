// A regular expression run over a code page 936 text, with the texts of its
// matches and capture groups read by 1-based numbers. RE2 runs over the UTF-8
// form of pattern and subject, in time linear in the subject, with the meaning
// of the scripting component's syntax where the program's patterns rely on it:
// `.` stops only at a line feed, `\w` is ASCII, escaped punctuation is literal.
// Group texts are the very bytes of the subject that the groups span.
//
// An object is made, used and destroyed on one thread. Nothing fails loudly:
// a rejected pattern or a number out of range gives false, 0 or the empty text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"

namespace vexa {

class RegexObject {
 public:
  RegexObject() = default;
  RegexObject(RegexObject&&) noexcept = default;
  RegexObject& operator=(RegexObject&&) noexcept = default;
  RegexObject(const RegexObject&) = delete;
  RegexObject& operator=(const RegexObject&) = delete;
  ~RegexObject() = default;

  // A new object sharing this one's last subject and matches, with its own
  // copy of the pattern text.
  RegexObject Copy() const;

  // Runs `pattern` over `subject` (up to its first NUL byte), replacing the
  // previous search. With `quotePlaceholder`, every "#引号" of the pattern
  // stands for a double quote. Without `global` only the first match is kept.
  // True when the search ran (with or without matches); false, keeping no
  // matches, for a pattern that RE2 rejects (back references, look-around,
  // bad syntax), for a subject of 4 GiB or more, and when memory runs out.
  bool Search(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
              bool multiline = true, bool global = true, bool quotePlaceholder = false);

  // The pattern of the last search, placeholders replaced; empty before the
  // first search and after a rejected pattern.
  Text PatternText() const;

  // The last subject with every match of the last search replaced by
  // `replacement`, in which $1 to $99, $&, $`, $' and $$ stand for a group, the
  // match, the text before it, the text after it and a dollar sign.
  Text ReplaceMatches(std::string_view replacement) const;

  int MatchCount() const;
  Text MatchText(int matchNumber) const;
  Text SubMatchText(int matchNumber, int groupNumber) const;
  // Capture groups of the first match; 0 when there is no match.
  int SubMatchCount() const;

 private:
  struct Matches;

  // The bytes of group `group` (0: the whole match) of match `index` (both
  // 0-based); empty when there is no such match or group.
  std::string_view GroupBytes(std::size_t index, std::size_t group) const;

  Text pattern_;
  std::shared_ptr<const Matches> matches_;
};

}  // namespace vexa
