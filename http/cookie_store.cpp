#include "http/cookie_store.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa {
namespace {

// The tab-separated fields of a line, after libcurl's "#HttpOnly_" mark:
// domain, subdomains flag, path, secure flag, expiry, name, value.
std::vector<std::string_view> Fields(std::string_view line) {
  constexpr std::string_view httpOnlyMark = "#HttpOnly_";
  if (line.starts_with(httpOnlyMark)) {
    line.remove_prefix(httpOnlyMark.size());
  }
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

constexpr std::size_t kPathField = 2;
constexpr std::size_t kExpiryField = 4;
constexpr std::size_t kNameField = 5;

// Domain, path and name of a line; the whole line when it has fewer fields.
Text Key(std::string_view line) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() <= kNameField) {
    return Text(line);
  }
  Text key(fields[0]);
  key += '\t';
  key += fields[kPathField];
  key += '\t';
  key += fields[kNameField];
  return key;
}

// Whether the line carries an expiry (0 is a session cookie) that is past.
bool ExpiredBy(std::string_view line, std::int64_t now) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() <= kExpiryField) {
    return false;
  }
  const std::string_view expiry = fields[kExpiryField];
  std::int64_t at = 0;
  std::from_chars(expiry.data(), expiry.data() + expiry.size(), at);
  return at != 0 && at <= now;
}

}  // namespace

TextList CookieStore::Lines() const {
  const std::lock_guard lock(mutex_);
  TextList lines;
  lines.reserve(cookies_.size());
  for (const auto& entry : cookies_) {
    lines.push_back(entry.second);
  }
  return lines;
}

void CookieStore::Fold(const TextList& before, const TextList& after, std::int64_t now) {
  std::map<Text, const Text*> given;
  for (const Text& line : before) {
    given.emplace(Key(line), &line);
  }
  std::map<Text, const Text*> changed;
  for (const Text& line : after) {
    Text key = Key(line);
    const auto was = given.find(key);
    const bool unchanged = was != given.end() && *was->second == line;
    if (was != given.end()) {
      given.erase(was);
    }
    if (!unchanged) {
      changed.insert_or_assign(std::move(key), &line);
    }
  }
  const std::lock_guard lock(mutex_);
  for (const auto& [key, line] : changed) {
    cookies_.insert_or_assign(key, *line);
  }
  for (const auto& [key, line] : given) {
    const auto stored = cookies_.find(key);
    if (stored != cookies_.end() && (stored->second == *line || !ExpiredBy(*line, now))) {
      cookies_.erase(stored);
    }
  }
}

}  // namespace vexa
