/*
 * Converts text between the program's code page 936 and Qt's UTF-16 QString.
 */
#include "app/qt_text.h"

#include <optional>
#include <string>

#include "text/page_conversion.h"

namespace vexa {

QString ToQString(std::string_view text) {
  const std::optional<std::u16string> units = ToUnits(text, kGbkCodePage);
  // Text that ToUnits cannot convert becomes an empty QString.
  return units ? QString::fromStdU16String(*units) : QString();
}

Text FromQString(const QString& text) { return FromUnits(text.toStdU16String(), kGbkCodePage); }

}  // namespace vexa
