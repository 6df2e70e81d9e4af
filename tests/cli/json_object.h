// Reads back the one-line JSON objects that vexa-cli prints: string members
// only, as it writes them. Enough JSON to check its lines, no more.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::testing_support {

using JsonObject = std::map<std::string, std::string>;

namespace json_detail {

inline void AppendUtf8(std::string& text, unsigned code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A string at the front of `rest`, which it leaves behind the closing quote.
inline std::optional<std::string> ReadString(std::string_view& rest) {
  if (rest.empty() || rest.front() != '"') {
    return std::nullopt;
  }
  std::string text;
  std::size_t i = 1;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    if (static_cast<unsigned char>(rest[i]) < 0x20) {
      return std::nullopt;  // control characters must be escaped
    }
    if (rest[i] != '\\') {
      text += rest[i];
      continue;
    }
    if (++i == rest.size()) {
      return std::nullopt;
    }
    static const std::map<char, char> kShort = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                {'r', '\r'}, {'t', '\t'}};
    if (const auto found = kShort.find(rest[i]); found != kShort.end()) {
      text += found->second;
    } else if (rest[i] == 'u' && i + 4 < rest.size()) {
      AppendUtf8(text, static_cast<unsigned>(
                           std::strtoul(std::string(rest.substr(i + 1, 4)).c_str(), nullptr, 16)));
      i += 4;
    } else {
      return std::nullopt;
    }
  }
  if (i == rest.size()) {
    return std::nullopt;
  }
  rest.remove_prefix(i + 1);
  return text;
}

}  // namespace json_detail

// The members of `line`, an object of string members; nothing when it is
// not one.
inline std::optional<JsonObject> ParseJsonObject(std::string_view line) {
  JsonObject members;
  if (line.empty() || line.front() != '{') {
    return std::nullopt;
  }
  line.remove_prefix(1);
  while (!line.starts_with('}')) {
    if (!members.empty()) {
      if (!line.starts_with(',')) {
        return std::nullopt;
      }
      line.remove_prefix(1);
    }
    const std::optional<std::string> name = json_detail::ReadString(line);
    if (!name || !line.starts_with(':')) {
      return std::nullopt;
    }
    line.remove_prefix(1);
    const std::optional<std::string> value = json_detail::ReadString(line);
    if (!value) {
      return std::nullopt;
    }
    members[*name] = *value;
  }
  return line == "}" ? std::optional(members) : std::nullopt;
}

}  // namespace vexa::testing_support
