#include "gallery/page_fetch.h"

#include <new>
#include <utility>

#include "gallery/page_patterns.h"
#include "http/http_request.h"
#include "text/page_conversion.h"

namespace vexa {

Text FetchPage(std::string_view address, std::stop_token cancel) {
  try {
    HttpRequestOptions options;
    options.headers = Text(PageRequestHeaders);
    options.bodyLimit = kPageSizeLimit;
    // A page whose reading broke off would list its first entries as if
    // they were all.
    bool whole = false;
    options.bodyWhole = &whole;
    options.cancel = std::move(cancel);
    const ByteBuffer body = HttpRequest(address, options);
    if (!whole) {
      return {};
    }
    // The conversion stops at the first NUL byte itself.
    return Utf8ToAnsi({reinterpret_cast<const char*>(body.data()), body.size()});
  } catch (const std::bad_alloc&) {
    // A page that memory cannot hold is no page, like one that never came.
    return {};
  }
}

}  // namespace vexa
