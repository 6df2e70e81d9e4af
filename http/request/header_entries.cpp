#include "http/request/header_entries.h"

#include <cstddef>

namespace vexa {
namespace {

// Whether the line's name (the bytes before its first colon) is `name`,
// ASCII case ignored.
bool LineNames(std::string_view line, std::string_view name) {
  const std::size_t colon = line.find(':');
  return colon != std::string_view::npos && AsciiLower(line.substr(0, colon)) == AsciiLower(name);
}

// Calls `take` with every line of the header text that is not empty.
template <typename Take>
void ForEachLine(std::string_view headers, Take take) {
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) {
      end = headers.size();
    }
    const std::string_view line = headers.substr(start, end - start);
    start = end + 2;
    if (!line.empty()) {
      take(line);
    }
  }
}

}  // namespace

TextList CurlHeaderEntries(std::string_view hostLine, std::string_view headers) {
  Text host = "Host: ";
  host += hostLine;
  bool ownHost = false;
  Text rest;
  bool namesAgent = false;
  bool namesLength = false;
  ForEachLine(headers, [&](std::string_view line) {
    if (!ownHost && LineNames(line, "Host")) {
      // libcurl sends the Host entry's name as "Host" whatever its case.
      host = "Host";
      host += line.substr(line.find(':'));
      ownHost = true;
      return;
    }
    rest += "\r\n";
    rest += line;
    namesAgent = namesAgent || LineNames(line, "User-Agent");
    namesLength = namesLength || LineNames(line, "Content-Length");
  });
  TextList entries = {host + rest, "Accept:", "Content-Type:", "Expect:", "Proxy-Connection:"};
  if (namesAgent) {
    entries.emplace_back("User-Agent:");
  }
  if (namesLength) {
    entries.emplace_back("Content-Length:");
  }
  return entries;
}

Text WithoutCallerIdentity(std::string_view headers) {
  Text kept;
  ForEachLine(headers, [&](std::string_view line) {
    if (LineNames(line, "Host") || LineNames(line, "Cookie") || LineNames(line, "Authorization")) {
      return;
    }
    if (!kept.empty()) {
      kept += "\r\n";
    }
    kept += line;
  });
  return kept;
}

}  // namespace vexa
