/*
 * Builds the status bar line that tells how many pictures an album query found.
 */
#include "gallery/status_texts.h"

#include <string>

namespace vexa {

Text ResultCountText(int rowCount) {
  // "查询结果：共找到" and "张图片"
  return "\xB2\xE9\xD1\xAF\xBD\xE1\xB9\xFB\xA3\xBA\xB9\xB2\xD5\xD2\xB5\xBD" +
         std::to_string(rowCount) + "\xD5\xC5\xCD\xBC\xC6\xAC";
}

}  // namespace vexa
