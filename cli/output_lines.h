// The lines that the console prints for rows and their download statuses,
// in UTF-8: fields separated by tabs, or one JSON object with named fields.
#pragma once

#include <string>
#include <string_view>

#include "window/window_operations.h"

namespace vexa {

enum class LineFormat { Tabs, Json };

// A listed row: title, address, width and height. The row's texts are code
// page 936.
std::string RowLine(const PictureRow& row, LineFormat format);

// A row's title and address and the status its download ended with.
std::string StatusLine(const PictureRow& row, std::string_view status, LineFormat format);

}  // namespace vexa
