// Properties of the text, URL, header and cookie routines that must hold for
// any input. A broken property aborts, which libFuzzer reports as a crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "http/request/cookie_text.h"
#include "http/cookies/cookie_rules.h"
#include "http/request/header_names.h"
#include "http/request/url_parts.h"
#include "tests/fuzz/require_property.h"
#include "text/marker_search.h"
#include "text/text.h"
#include "text/unique_join.h"

namespace vexa {
namespace {

using fuzz::Require;

// True when `piece` occurs somewhere in `whole`. An empty piece always passes, because finding an
// empty view at position 0 succeeds.
bool IsPieceOf(std::string_view piece, std::string_view whole) {
  return whole.find(piece) != std::string_view::npos;
}

// Checks that the marker routines never return text or positions outside their input, for any
// markers, either case mode and any start. The entry point draws `start` from -64 to 4096, so
// starts before the text and far past its end are both tried.
void CheckMarkerSearches(std::string_view text, std::string_view left, std::string_view right,
                         Position start, bool caseInsensitive) {
  Require(IsPieceOf(TextBetween(text, left, right, start, caseInsensitive), text),
          "TextBetween gives a piece of its input");
  Require(text.starts_with(TextBefore(text, left, start, caseInsensitive)),
          "TextBefore gives a prefix of its input");
  Require(IsPieceOf(TextAfterColon(text), text), "TextAfterColon gives a piece of its input");

  const Position found = FindForward(text, left, start, caseInsensitive);
  // Positions are 1-based, so found - 1 is the byte index of the match, and the match must end
  // inside the text. For example, a position of 3 for "c" in "abc" passes, since 2 + 1 <= 3.
  Require(found == kNotFound ||
              (found >= 1 && static_cast<std::size_t>(found - 1) + left.size() <= text.size()),
          "FindForward reports a position inside the text");
  const Position before = FindBackward(text, left, start, caseInsensitive);
  // The match's last byte, before + size - 1, must lie before `start` and inside the text. For
  // example, a hit at 2 with a three-byte `left` ends at 4, so it passes only when start is at
  // least 5.
  Require(before == kNotFound ||
              (before >= 1 && before + static_cast<Position>(left.size()) - 1 <= start - 1 &&
               before + static_cast<Position>(left.size()) - 1 <= static_cast<Position>(text.size())),
          "FindBackward reports a match inside the searched bytes");
}

void CheckSplitting(std::string_view text, std::string_view separator) {
  // The list starts with a stale entry. Requiring the count to equal the list size, and the joined
  // pieces to equal the input, shows that SplitCharacters replaces the list's contents rather than
  // appending to them.
  TextList characters{"left over"};
  const auto count = SplitCharacters(text, characters);
  Require(count == static_cast<std::ptrdiff_t>(characters.size()),
          "SplitCharacters counts its pieces");
  Require(JoinTexts(characters, "") == text, "SplitCharacters pieces give back the input");

  const TextList pieces = SplitText(text, separator);
  const Text joined = JoinTexts(pieces, separator);
  // The check also accepts the input with one trailing separator, which the pieces may not give
  // back. For example, "a;b;" split on ";" may join to "a;b".
  Require(joined == text || (!separator.empty() && joined + Text(separator) == text),
          "split pieces joined give back the input, less a final separator");

  // Re-splitting the joined text shows the pieces again only where no lead
  // byte can swallow the first byte of a separator.
  if (std::ranges::any_of(text, IsLeadByte)) {
    return;
  }
  // FindInList is 1-based and gives the first equal piece. So piece i being found at i + 1 means
  // no earlier piece equals it.
  const TextList unique = SplitText(JoinUnique(text, "; ", true), "; ");
  for (std::size_t i = 0; i < unique.size(); ++i) {
    Require(FindInList(unique, unique[i]) == static_cast<Position>(i + 1),
            "JoinUnique leaves no repeated piece");
  }
}

// The test requires MergeCookies to write its result back into its first argument. The entry point
// calls this twice with the inputs swapped, so each input serves as both the old and the new
// cookies.
void CheckCookieMerge(std::string_view oldText, std::string_view newText) {
  Text cookies(oldText);
  const Text merged = MergeCookies(cookies, newText);
  Require(cookies == merged, "MergeCookies leaves its first argument equal to its result");
  Require(!merged.ends_with("; "), "MergeCookies never ends in a separator");
  for (const Text& pair : SplitText(merged, "; ")) {
    Require(!pair.ends_with("=deleted"), "MergeCookies drops deleted pairs");
  }
}

// Each CRLF line is rewritten on its own. A line without a colon must become empty. A line with
// one must keep its length and every byte from the colon on, and differ only in ASCII letter case.
void CheckHeaderNames(std::string_view headers) {
  TextList kept;
  for (const Text& line : SplitText(headers, "\r\n")) {
    const Text rewritten = NormalizeHeaderNames(line);
    const Position colon = FindForward(line, ":");
    if (colon == kNotFound) {
      Require(rewritten.empty(), "NormalizeHeaderNames drops a line without a colon");
      continue;
    }
    // `colon` is 1-based, so `tail` is the byte index of the colon itself, and the comparison
    // covers the colon and everything after it.
    const auto tail = static_cast<std::size_t>(colon - 1);
    Require(rewritten.size() == line.size() &&
                std::string_view(rewritten).substr(tail) == std::string_view(line).substr(tail),
            "NormalizeHeaderNames never changes a byte after a line's first colon");
    Require(AsciiLower(rewritten) == AsciiLower(line),
            "NormalizeHeaderNames changes only letter case in names");
    kept.push_back(rewritten);
  }
  // Lines without a colon are never pushed into `kept`. So the whole-block result must drop them
  // entirely, not leave empty lines in their place.
  Require(NormalizeHeaderNames(headers) == JoinTexts(kept, "\r\n"),
          "NormalizeHeaderNames rewrites a block line by line");
}

// Tries fuzzed host options, including label counts from -2 to 6, and the defaults. The port is
// only computed, so that its reading runs on every input.
void CheckUrlParts(std::string_view url, int suffixLabels, bool domainOnly, bool keepPort) {
  const Text host = UrlHost(url, domainOnly, keepPort, suffixLabels);
  Require(AsciiLower(host) == host, "UrlHost is lower case");
  Require(AsciiLower(UrlHost(url)) == UrlHost(url), "UrlHost is lower case");
  Require(UrlPath(url).starts_with("/"), "UrlPath begins with a slash");
  static_cast<void>(UrlPort(url));
}

// A hostile Set-Cookie line from any host: what it stores is bounded, can go
// back to that host, and cannot break the request line it goes out in.
void CheckSetCookie(std::string_view line, std::string_view host, std::string_view path,
                    bool secure) {
  // The origin's host is lowered here, and the CookieGoesTo check below reuses it.
  const CookieOrigin origin{AsciiLower(host), Text(path), secure};
  const std::optional<Cookie> cookie = ReadSetCookie(line, origin, 1'000'000);
  // A rejected line is an allowed outcome; only a cookie that is stored must keep the rules below.
  if (!cookie) {
    return;
  }
  // Counts control bytes below 0x20 other than tab, and DEL. The unsigned cast keeps bytes of 0x80
  // and above, which are negative as signed chars, from counting.
  const auto breaksALine = [](std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char byte) {
      return (static_cast<unsigned char>(byte) < 0x20 && byte != '\t') || byte == 0x7F;
    });
  };
  Require(!cookie->name.empty() && !breaksALine(cookie->name) && !breaksALine(cookie->value),
          "a stored cookie has a name, and no byte that ends a line");
  Require(cookie->name.size() + cookie->value.size() <= kLongestCookiePair,
          "a stored cookie is no longer than the longest pair");
  Require(cookie->path.starts_with("/"), "a stored cookie's path begins with a slash");
  Require(AsciiLower(cookie->domain) == cookie->domain, "a stored cookie's domain is lower case");
  Require(secure || !cookie->secure, "only a secure origin sets a secure cookie");
  // The host is the one that set the cookie, with the cookie's own path and the origin's security.
  Require(CookieGoesTo(*cookie, CookieOrigin{origin.host, cookie->path, secure}),
          "a cookie goes back to the host that set it");
}

}  // namespace
}  // namespace vexa

// The numbers and flags are taken first, then the short strings, then the rest of the input as the
// main text. That one text is used as marker text, split text, old and new cookies, header block,
// URL and Set-Cookie line. `left` and `right` also serve as the cookie host and path, and `flag`
// as case mode, domain-only and secure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto start = input.ConsumeIntegralInRange<vexa::Position>(-64, 4096);
  const auto suffixLabels = input.ConsumeIntegralInRange<int>(-2, 6);
  const bool flag = input.ConsumeBool();
  const bool otherFlag = input.ConsumeBool();
  const std::string left = input.ConsumeRandomLengthString(16);
  const std::string right = input.ConsumeRandomLengthString(16);
  const std::string other = input.ConsumeRandomLengthString(256);
  const std::string text = input.ConsumeRemainingBytesAsString();

  vexa::CheckMarkerSearches(text, left, right, start, flag);
  vexa::CheckSplitting(text, left);
  vexa::CheckCookieMerge(other, text);
  vexa::CheckCookieMerge(text, other);
  vexa::CheckHeaderNames(text);
  vexa::CheckUrlParts(text, suffixLabels, flag, otherFlag);
  vexa::CheckSetCookie(text, left, right, flag);
  return 0;
}
