#include "cli/output_lines.h"

#include <cstdio>
#include <span>
#include <vector>

#include "text/page_conversion.h"

namespace vexa {
namespace {

struct Field {
  std::string_view name;
  std::string_view text;  // code page 936
};

// A field between tabs: a tab, a line break or a backslash inside it is
// written as \t, \n, \r or \\, so that every row stays one line of as many
// fields as the others.
std::string TabField(std::string_view utf8) {
  std::string field;
  for (const char c : utf8) {
    switch (c) {
      case '\t':
        field += "\\t";
        break;
      case '\n':
        field += "\\n";
        break;
      case '\r':
        field += "\\r";
        break;
      case '\\':
        field += "\\\\";
        break;
      default:
        field += c;
    }
  }
  return field;
}

// A JSON string: quotes, backslashes and control characters escaped; the
// other characters as they are, since the text is UTF-8 already.
std::string JsonString(std::string_view utf8) {
  std::string quoted = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string Line(std::span<const Field> fields, LineFormat format) {
  const bool json = format == LineFormat::Json;
  std::string line = json ? "{" : "";
  for (const Field& field : fields) {
    if (&field != &fields.front()) {
      line += json ? "," : "\t";
    }
    const std::string utf8 = AnsiToUtf8(field.text);
    line += json ? JsonString(field.name) + ":" + JsonString(utf8) : TabField(utf8);
  }
  return json ? line + "}" : line;
}

}  // namespace

std::string RowLine(const PictureRow& row, LineFormat format) {
  const Field fields[] = {{"title", row.title},
                          {"address", row.address},
                          {"width", row.width},
                          {"height", row.height}};
  return Line(fields, format);
}

std::string StatusLine(const PictureRow& row, std::string_view status, const StatusDetail& detail,
                       LineFormat format) {
  const std::string tries = std::to_string(detail.tries);
  std::vector<Field> fields = {
      {"title", row.title}, {"address", row.address}, {"status", status}};
  if (!detail.reason.empty()) {
    fields.push_back({"reason", detail.reason});
  }
  // A script reading tabs counts fields; the tries go to JSON only.
  if (format == LineFormat::Json) {
    fields.push_back({"tries", tries});
  }
  return Line(fields, format);
}

}  // namespace vexa
