/*
 * Builds the final response's status line and header lines into one CR LF block: lines before a
 * status line are dropped, each status line starts the block again, and the empty line closes it.
 */
#include "http/request/response_head.h"

namespace vexa {

void ResponseHead::Add(std::string_view line) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  if (!inHead_) {
    if (line.starts_with("HTTP/")) {
      block_ = line;
      received_ = true;
      inHead_ = true;
      tooLong_ = block_.size() + 1 > kResponseHeadBuffer;
    }
    return;
  }
  if (line.empty()) {
    inHead_ = false;
    return;
  }
  if (tooLong_) {
    return;
  }
  block_ += "\r\n";
  block_ += line;
  // The + 1 leaves room for a NUL, so 4999 bytes still fit and 5000 do not.
  tooLong_ = block_.size() + 1 > kResponseHeadBuffer;
}

Text ResponseHead::Block() const {
  if (!received_ || tooLong_) {
    return Text(kResponseHeadBuffer, ' ');
  }
  return block_;
}

}  // namespace vexa
