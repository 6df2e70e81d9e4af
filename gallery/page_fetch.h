// Fetching a page of the site as the queries read it.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string_view>

#include "text/text.h"

namespace vexa {

// Largest page the queries read, in bytes as they arrive: an album page of
// 10,000 entries has about 0.7 MB, and a query holds a few times its page
// while it searches.
inline constexpr std::size_t kPageSizeLimit = 32 * 1024 * 1024;

// The page at `address`, fetched with the page request headers and converted
// from UTF-8 up to its first NUL byte; empty when the fetch failed, the
// page's reading broke off before its end, the page is longer than
// kPageSizeLimit, memory ran out, or a stop was requested through `cancel`,
// which ends the fetch at once and frees its place at the host.
Text FetchPage(std::string_view address, std::stop_token cancel = {});

}  // namespace vexa
