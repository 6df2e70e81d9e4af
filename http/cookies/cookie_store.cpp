/*
 * Holds parsed cookies by domain, then by name and path, under one mutex. Take stores or deletes
 * each cookie of an answer unless a secure cookie blocks it, then trims the domains it grew.
 * CookieLineFor walks the host and the domains above it to build a request's Cookie line. One
 * counter, clock_, stamps both when a cookie was set and when it was last sent. byUsedAt_ orders
 * the stored cookies by last use for eviction, and secureByName_ finds secure cookies by name for
 * the blocking check.
 */
#include "http/cookies/cookie_store.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace vexa {
namespace {

// Names hold no tab, so the key is unambiguous.
Text KeyOf(const Cookie& cookie) { return cookie.name + '\t' + cookie.path; }

// Calls `visit` with the host and each domain above it, nearest first.
template <typename Visit>
void ForEachDomainOf(std::string_view host, Visit visit) {
  for (;;) {
    visit(host);
    // For "a.b.com" this visits "a.b.com", "b.com" and "com"; a host without a dot is visited
    // once.
    const std::size_t dot = host.find('.');
    if (dot == std::string_view::npos) {
      return;
    }
    host.remove_prefix(dot + 1);
  }
}

}  // namespace

void CookieStore::Take(const std::vector<Cookie>& cookies, bool secureOrigin, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  std::set<Text> touched;
  for (const Cookie& cookie : cookies) {
    if (Blocked(cookie, secureOrigin)) {
      continue;
    }
    // An expiry at or before now, such as the minimum that Max-Age 0 gives, deletes the cookie of
    // this domain, name and path; Forget does nothing when there is none.
    if (cookie.expiresAt <= now) {
      Forget(Place{cookie.domain, KeyOf(cookie)});
    } else {
      Store(cookie);
      touched.insert(cookie.domain);
    }
  }
  for (const Text& domain : touched) {
    // Expired cookies leave before the count, so they cannot push live ones out.
    DropExpired(domain, now);
    DropLeastUsedBeyondBounds(domain);
  }
}

Text CookieStore::CookieLineFor(const CookieOrigin& origin, std::int64_t now) {
  std::vector<Stored*> going;
  const std::lock_guard lock(mutex_);
  // A cookie is filed under its own domain, so only the host and the domains above it can hold
  // cookies that CookieGoesTo accepts.
  ForEachDomainOf(origin.host, [&](std::string_view domain) {
    const auto found = domains_.find(domain);
    if (found == domains_.end()) {
      return;
    }
    for (auto& entry : found->second) {
      Stored& stored = entry.second;
      // Expired cookies are skipped here but stay stored until a later Take drops them.
      if (stored.cookie.expiresAt > now && CookieGoesTo(stored.cookie, origin)) {
        going.push_back(&stored);
      }
    }
  });
  // Longer paths come first, and among equal paths the one set earliest.
  std::sort(going.begin(), going.end(), [](const Stored* a, const Stored* b) {
    if (a->cookie.path.size() != b->cookie.path.size()) {
      return a->cookie.path.size() > b->cookie.path.size();
    }
    return a->setAt < b->setAt;
  });
  Text line;
  for (Stored* stored : going) {
    // The separator takes two bytes, none before the first pair. For example, "a=1" (3) plus
    // "b=22" gives 3+2+1+1+2 = 9. The first pair that does not fit ends the line.
    const std::size_t longer =
        (line.empty() ? 0 : 2) + stored->cookie.name.size() + 1 + stored->cookie.value.size();
    if (line.size() + longer > kLongestCookieLine) {
      break;
    }
    if (!line.empty()) {
      line += "; ";
    }
    line += stored->cookie.name;
    line += '=';
    line += stored->cookie.value;
    // Only cookies actually sent count as used, which keeps them from eviction longer.
    MarkUsed(*stored);
  }
  return line;
}

bool CookieStore::Blocked(const Cookie& incoming, bool secureOrigin) const {
  if (secureOrigin) {
    return false;
  }
  // Only secure cookies of the incoming name can block, so the index narrows the check to them.
  const auto [first, last] = secureByName_.equal_range(incoming.name);
  return std::any_of(first, last, [&](const auto& entry) {
    return SecureCookieBlocks(entry.second->cookie, incoming, secureOrigin);
  });
}

void CookieStore::Unindex(const Stored& stored) {
  if (!stored.cookie.secure) {
    return;
  }
  const auto [first, last] = secureByName_.equal_range(stored.cookie.name);
  // Secure cookies of one name share a range; only this Stored's entry leaves.
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second == &stored) {
      secureByName_.erase(entry);
      return;
    }
  }
}

void CookieStore::Store(const Cookie& cookie) {
  Text key = KeyOf(cookie);
  Stored& stored = domains_[cookie.domain][key];
  // usedAt is 0 only in an entry that operator[] just made; a replaced cookie first drops its old
  // use entry and its index entry.
  if (stored.usedAt != 0) {
    byUsedAt_.erase(stored.usedAt);
    Unindex(stored);
  }
  stored.cookie = cookie;
  // A replacement counts as both freshly set and freshly used.
  stored.setAt = ++clock_;
  stored.usedAt = stored.setAt;
  if (cookie.secure) {
    secureByName_.emplace(cookie.name, &stored);
  }
  byUsedAt_.emplace(stored.usedAt, Place{cookie.domain, std::move(key)});
}

// Moves the stored cookie's entry to the end of the use order, without
// copying its place.
void CookieStore::MarkUsed(Stored& stored) {
  auto entry = byUsedAt_.extract(stored.usedAt);
  if (entry.empty()) {
    return;  // every stored cookie has its entry
  }
  // clock_ only grows, so the new key is the newest and unique.
  stored.usedAt = ++clock_;
  entry.key() = stored.usedAt;
  byUsedAt_.insert(std::move(entry));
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
  // Both steps read the Stored, so they must run before its node is erased.
  byUsedAt_.erase(cookie->second.usedAt);
  Unindex(cookie->second);
  domain->second.erase(cookie);
  if (domain->second.empty()) {
    domains_.erase(domain);
  }
}

void CookieStore::DropExpired(const Text& domain, std::int64_t now) {
  const auto found = domains_.find(domain);
  if (found == domains_.end()) {
    return;
  }
  // Keys are collected first because Forget erases from the map being walked, and may erase the
  // domain itself.
  std::vector<Text> expired;
  for (const auto& [key, stored] : found->second) {
    if (stored.cookie.expiresAt <= now) {
      expired.push_back(key);
    }
  }
  for (const Text& key : expired) {
    Forget(Place{domain, key});
  }
}

void CookieStore::DropLeastUsedBeyondBounds(const Text& domain) {
  if (const auto found = domains_.find(domain);
      found != domains_.end() && found->second.size() > kMostCookiesPerDomain) {
    std::vector<std::pair<std::uint64_t, const Text*>> byUse;
    for (const auto& [key, stored] : found->second) {
      byUse.emplace_back(stored.usedAt, &key);
    }
    // With 53 cookies and a bound of 50, beyond is begin+3; nth_element puts the three smallest
    // usedAt before it, and those are forgotten.
    const auto beyond =
        byUse.begin() + static_cast<std::ptrdiff_t>(byUse.size() - kMostCookiesPerDomain);
    std::nth_element(byUse.begin(), beyond, byUse.end());
    // Keys are copied because Forget destroys the strings the pointers reach.
    std::vector<Text> leastUsed;
    for (auto unused = byUse.begin(); unused != beyond; ++unused) {
      leastUsed.push_back(*unused->second);
    }
    for (const Text& key : leastUsed) {
      Forget(Place{domain, key});
    }
  }
  // Then the store-wide bound applies: the least recently used cookie of any domain leaves first.
  // The Place is copied because Forget erases the entry holding it.
  while (byUsedAt_.size() > kMostCookies) {
    const Place leastUsed = byUsedAt_.begin()->second;
    Forget(leastUsed);
  }
}

}  // namespace vexa
