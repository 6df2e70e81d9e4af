// What an album query writes into the status bar, in code page 936.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vexa {

// "相册正常查询"
inline constexpr std::string_view AlbumQueryNormal = "\xCF\xE0\xB2\xE1\xD5\xFD\xB3\xA3\xB2\xE9\xD1\xAF";

// "相册查询失败，自动切换查询方式"
inline constexpr std::string_view AlbumQuerySwitched =
    "\xCF\xE0\xB2\xE1\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC\xA3\xAC\xD7\xD4\xB6\xAF\xC7\xD0\xBB\xBB\xB2\xE9"
    "\xD1\xAF\xB7\xBD\xCA\xBD";

// "查询结果：共找到" + count + "张图片"
Text ResultCountText(int rowCount);

}  // namespace vexa
