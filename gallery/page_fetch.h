// Fetching a page of the site as the queries read it.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vexa {

// The page at `address`, fetched with the page request headers and converted
// from UTF-8 up to its first NUL byte; empty when the fetch failed.
Text FetchPage(std::string_view address);

}  // namespace vexa
