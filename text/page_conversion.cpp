#include "text/page_conversion.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "text/icu_converter.h"

namespace vexa {

namespace {

// `text` up to its first NUL byte.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Calls `step(&target, limit, &error)` (one ICU conversion call that writes at
// `target` and moves it on) into `out`, starting with `capacity` units and
// growing while ICU asks for room. `out` ends as what was written; false when
// ICU reported an error.
template <typename Unit, typename Step>
bool Drain(std::basic_string<Unit>& out, std::size_t capacity, Step step) {
  std::size_t written = 0;
  for (out.resize(capacity);; out.resize(out.size() * 2 + 16)) {
    Unit* target = out.data() + written;
    UErrorCode error = U_ZERO_ERROR;
    step(&target, out.data() + out.size(), &error);
    written = static_cast<std::size_t>(target - out.data());
    if (error != U_BUFFER_OVERFLOW_ERROR) {
      out.resize(written);
      return U_SUCCESS(error);
    }
  }
}

// Code pages whose tables keep ASCII unchanged: those the program uses.
bool KeepsAscii(int codePage) {
  return codePage == kAnsiCodePage || codePage == kGbkCodePage || codePage == kUtf8CodePage;
}

// `text` up to its first NUL byte, read in `from` and written in `to` in one
// pass; empty when either code page is unknown or memory runs out.
std::string ConvertBetween(std::string_view text, int from, int to) try {
  const Converter source = OpenConverter(from);
  const Converter target = OpenConverter(to);
  if (!source || !target) {
    return {};
  }
  text = UpToNul(text);
  const char* next = text.data();
  const char* const end = next + text.size();
  // ICU goes from one table to the other directly; the pivot only carries
  // what that path hands over (replacement characters among them).
  std::array<char16_t, 1024> pivot{};
  char16_t* pivotSource = pivot.data();
  char16_t* pivotTarget = pivot.data();
  bool reset = true;
  std::string out;
  // A code page 936 character takes at most as many bytes as in UTF-8, and a
  // UTF-8 one at most one and a half times as many as in code page 936.
  const std::size_t capacity = to == kUtf8CodePage ? text.size() * 3 / 2 + 4 : text.size();
  const bool converted = Drain(out, capacity, [&](char** write, char* limit, UErrorCode* error) {
    ucnv_convertEx(target.get(), source.get(), write, limit, &next, end, pivot.data(),
                   &pivotSource, &pivotTarget, pivot.data() + pivot.size(), reset, true, error);
    reset = false;
  });
  // Returned by name: a conditional would copy the whole page.
  if (!converted) {
    return {};
  }
  return out;
} catch (const std::bad_alloc&) {
  return {};
}

}  // namespace

std::optional<std::u16string> ToUnits(std::string_view text, int codePage) {
  const Converter converter = OpenConverter(codePage);
  if (!converter) {
    return std::nullopt;
  }
  text = UpToNul(text);
  const char* source = text.data();
  const char* const sourceEnd = source + text.size();
  std::u16string units;
  // Neither UTF-8 nor code page 936 gives more units than bytes.
  const bool converted =
      Drain(units, text.size(), [&](char16_t** target, char16_t* limit, UErrorCode* error) {
        ucnv_toUnicode(converter.get(), target, limit, &source, sourceEnd, nullptr, true, error);
      });
  if (!converted) {
    return std::nullopt;
  }
  return units;
}

Text FromUnits(std::u16string_view units, int codePage) {
  units = units.substr(0, units.find(u'\0'));
  if (KeepsAscii(codePage) &&
      std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80; })) {
    return Text(units.begin(), units.end());
  }
  const Converter converter = OpenConverter(codePage);
  if (!converter) {
    return {};
  }
  const char16_t* source = units.data();
  const char16_t* const sourceEnd = source + units.size();
  Text text;
  const bool converted =
      Drain(text, units.size() * 2, [&](char** target, char* limit, UErrorCode* error) {
        ucnv_fromUnicode(converter.get(), target, limit, &source, sourceEnd, nullptr, true, error);
      });
  return converted ? text : Text();
}

ByteBuffer ToUtf16(std::string_view text, int codePage) {
  const std::optional<std::u16string> units = ToUnits(text, codePage);
  if (!units) {
    return {};
  }
  ByteBuffer buffer;
  buffer.reserve(2 * (units->size() + 1));
  for (const char16_t unit : *units) {
    buffer.push_back(static_cast<unsigned char>(unit & 0xFF));
    buffer.push_back(static_cast<unsigned char>(unit >> 8));
  }
  buffer.insert(buffer.end(), 2, 0);
  return buffer;
}

Text FromUtf16(const ByteBuffer& buffer, int codePage) {
  std::u16string units(buffer.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
  }
  return FromUnits(units, codePage);
}

Text Utf8ToAnsi(std::string_view page) { return ConvertBetween(page, kUtf8CodePage, kGbkCodePage); }

std::string AnsiToUtf8(std::string_view text) {
  return ConvertBetween(text, kGbkCodePage, kUtf8CodePage);
}

}  // namespace vexa
