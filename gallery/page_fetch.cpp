#include "gallery/page_fetch.h"

#include <new>

#include "gallery/page_patterns.h"
#include "http/http_request.h"
#include "text/page_conversion.h"

namespace vexa {

Text FetchPage(std::string_view address) {
  try {
    HttpRequestOptions options;
    options.headers = Text(PageRequestHeaders);
    options.bodyLimit = kPageSizeLimit;
    const ByteBuffer body = HttpRequest(address, options);
    // The conversion stops at the first NUL byte itself.
    return Utf8ToAnsi({reinterpret_cast<const char*>(body.data()), body.size()});
  } catch (const std::bad_alloc&) {
    // A page that memory cannot hold is no page, like one that never came.
    return {};
  }
}

}  // namespace vexa
