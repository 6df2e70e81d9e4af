// Turns a pattern written in the scripting component's syntax into RE2's, for
// the constructs where the two differ. Both sides are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vexa {

// `pattern` with its escapes and bracketed sets rewritten so that RE2 gives
// them the component's meaning:
// - an escaped character that is no escape of the component stands for itself
//   (`\<`, `\{`, `\i`, `\图`);
// - `\uHHHH` is a code point, `\cX` a control character, `\s` includes the
//   vertical tab, and `[\b]` is a backspace;
// - `[]` matches nothing and `[^]` any character, and inside a set `[` is
//   literal.
// Whatever else RE2 refuses (back references, look-around) stays as it is,
// for RE2 to reject.
std::string ToRe2Syntax(std::string_view pattern);

}  // namespace vexa
