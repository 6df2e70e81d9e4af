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

// What a download's line tells beside its status.
struct StatusDetail {
  std::string_view reason;  // why the row failed, code page 936; empty when saved
  int tries = 1;
};

// A row's title and address and the status its download ended with, then
// the reason when the row failed; in JSON also how many tries it took.
std::string StatusLine(const PictureRow& row, std::string_view status, const StatusDetail& detail,
                       LineFormat format);

}  // namespace vexa
