// Texts crossing between the program (code page 936) and Qt (UTF-16).
#pragma once

#include <QString>

#include <string_view>

#include "text/text.h"

namespace vexa {

QString ToQString(std::string_view text);

// A character that code page 936 lacks becomes "?".
Text FromQString(const QString& text);

}  // namespace vexa
