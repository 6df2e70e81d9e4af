#include "http/cookie_store.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vexa {
namespace {

constexpr std::size_t kPathField = 2;
constexpr std::size_t kExpiryField = 4;
constexpr std::size_t kNameField = 5;

// The tab-separated field `index` of a line, after libcurl's "#HttpOnly_"
// mark (domain, subdomains flag, path, secure flag, expiry, name, value);
// nothing when the line has fewer fields.
std::optional<std::string_view> Field(std::string_view line, std::size_t index) {
  constexpr std::string_view httpOnlyMark = "#HttpOnly_";
  if (line.starts_with(httpOnlyMark)) {
    line.remove_prefix(httpOnlyMark.size());
  }
  std::size_t start = 0;
  for (std::size_t skipped = 0; skipped < index; ++skipped) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      return std::nullopt;
    }
    start = tab + 1;
  }
  return line.substr(start, line.find('\t', start) - start);
}

// Domain, path and name of a line; the whole line when it has fewer fields.
Text Key(std::string_view line) {
  const std::optional<std::string_view> name = Field(line, kNameField);
  if (!name) {
    return Text(line);
  }
  Text key(*Field(line, 0));
  key += '\t';
  key += *Field(line, kPathField);
  key += '\t';
  key += *name;
  return key;
}

// The domain a key's cookie belongs to, as hosts are looked up: lower case,
// without the leading dot that marks a cookie for the domain's hosts too.
Text DomainOf(std::string_view key) {
  std::string_view domain = key.substr(0, key.find('\t'));
  if (domain.starts_with('.')) {
    domain.remove_prefix(1);
  }
  return AsciiLower(domain);
}

// Whether the line carries an expiry (0 is a session cookie) that is past.
bool ExpiredBy(std::string_view line, std::int64_t now) {
  const std::optional<std::string_view> expiry = Field(line, kExpiryField);
  if (!expiry) {
    return false;
  }
  std::int64_t at = 0;
  std::from_chars(expiry->data(), expiry->data() + expiry->size(), at);
  return at != 0 && at <= now;
}

}  // namespace

TextList CookieStore::LinesFor(std::string_view host) const {
  // libcurl keeps the cookies of an IPv6 host under its address without brackets.
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  }
  const Text lower = AsciiLower(host);
  const std::lock_guard lock(mutex_);
  TextList lines;
  for (std::string_view domain = lower;;) {
    if (const auto found = domains_.find(Text(domain)); found != domains_.end()) {
      for (const auto& entry : found->second) {
        lines.push_back(entry.second.line);
      }
    }
    const std::size_t dot = domain.find('.');
    if (dot == std::string_view::npos) {
      return lines;
    }
    domain.remove_prefix(dot + 1);
  }
}

void CookieStore::Fold(const TextList& before, const TextList& after, std::int64_t now) {
  // Most lines come back as they were given; only the others need their keys.
  std::unordered_multiset<std::string_view> notHeldAsGiven(before.begin(), before.end());
  std::vector<std::pair<Text, const Text*>> changed;
  for (const Text& line : after) {
    if (const auto same = notHeldAsGiven.find(line); same != notHeldAsGiven.end()) {
      notHeldAsGiven.erase(same);
    } else {
      changed.emplace_back(Key(line), &line);
    }
  }
  // A given line no longer held is gone unless a line of its key replaced it.
  std::map<Text, const Text*> gone;
  if (!notHeldAsGiven.empty()) {
    std::set<Text> heldKeys;
    for (const Text& line : after) {
      heldKeys.insert(Key(line));
    }
    for (const Text& line : before) {
      if (!notHeldAsGiven.contains(line)) {
        continue;
      }
      if (Text key = Key(line); !heldKeys.contains(key)) {
        gone.insert_or_assign(std::move(key), &line);
      }
    }
  }
  const std::lock_guard lock(mutex_);
  std::set<Text> grown;
  for (const auto& [key, line] : changed) {
    Store(key, *line);
    grown.insert(DomainOf(key));
  }
  for (const auto& [key, line] : gone) {
    const Place place{DomainOf(key), key};
    const Cookie* stored = Stored(place);
    if (stored != nullptr && (stored->line == *line || !ExpiredBy(*line, now))) {
      Forget(place);
    }
  }
  for (const Text& domain : grown) {
    DropOldestBeyondBounds(domain);
  }
}

void CookieStore::Store(const Text& key, const Text& line) {
  Text domain = DomainOf(key);
  Cookie& cookie = domains_[domain][key];
  if (cookie.setAt != 0) {
    bySetAt_.erase(cookie.setAt);
  }
  cookie.line = line;
  cookie.setAt = ++sets_;
  bySetAt_.emplace(cookie.setAt, Place{std::move(domain), key});
}

const CookieStore::Cookie* CookieStore::Stored(const Place& place) const {
  const auto domain = domains_.find(place.domain);
  if (domain == domains_.end()) {
    return nullptr;
  }
  const auto cookie = domain->second.find(place.key);
  return cookie == domain->second.end() ? nullptr : &cookie->second;
}

void CookieStore::Forget(const Place& place) {
  const auto domain = domains_.find(place.domain);
  if (domain == domains_.end()) {
    return;
  }
  const auto cookie = domain->second.find(place.key);
  if (cookie == domain->second.end()) {
    return;
  }
  bySetAt_.erase(cookie->second.setAt);
  domain->second.erase(cookie);
  if (domain->second.empty()) {
    domains_.erase(domain);
  }
}

void CookieStore::DropOldestBeyondBounds(const Text& domain) {
  if (const auto found = domains_.find(domain);
      found != domains_.end() && found->second.size() > kMostCookiesPerDomain) {
    std::vector<std::pair<std::uint64_t, const Text*>> byAge;
    for (const auto& [key, cookie] : found->second) {
      byAge.emplace_back(cookie.setAt, &key);
    }
    const auto beyond =
        byAge.begin() + static_cast<std::ptrdiff_t>(byAge.size() - kMostCookiesPerDomain);
    std::nth_element(byAge.begin(), beyond, byAge.end());
    for (auto oldest = byAge.begin(); oldest != beyond; ++oldest) {
      Forget(Place{domain, *oldest->second});
    }
  }
  while (bySetAt_.size() > kMostCookies) {
    const Place oldest = bySetAt_.begin()->second;
    Forget(oldest);
  }
}

}  // namespace vexa
