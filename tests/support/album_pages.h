// Code page 936 album pages of a chosen size and shape, for the regular
// expression tests and benchmarks: pages of entry lines, minified one-line
// pages, and hostile repetitions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::testing_support {

// "图集" in code page 936: padding that takes two bytes per character.
inline constexpr std::string_view kAlbumWordGbk = "\xCD\xBC\xBC\xAF";

// The path, width and height that entry `index` of a made page carries.
struct MadeEntry {
  std::string path;
  std::string width;
  std::string height;
};

inline MadeEntry EntryFields(int index) {
  return {
      "2019/11/" + std::to_string(index % 28 + 1) + "/" + std::to_string(100000 + index) + ".jpg",
      std::to_string(1000 + index % 900), std::to_string(700 + index % 300)};
}

// Entry `index` as the page's embedded data holds it.
inline std::string EntryObject(int index) {
  const MadeEntry entry = EntryFields(index);
  return "{\"img\":\"" + entry.path + "\",\"width\":" + entry.width +
         ",\"height\":" + entry.height + "}";
}

// `entries` lines of one entry each, every line padded with Chinese text to an
// equal share of `pageSize` bytes.
inline std::string EntryLinesPage(int entries, std::size_t pageSize) {
  const std::size_t lineSize = pageSize / static_cast<std::size_t>(entries);
  std::string page;
  for (int i = 0; i < entries; ++i) {
    std::string line = "<li>" + EntryObject(i) + "<p>";
    while (line.size() + kAlbumWordGbk.size() + 6 <= lineSize) {
      line.append(kAlbumWordGbk);
    }
    page.append(line).append("</p>\n");
  }
  return page;
}

// A minified album page: one line holding an h2 title "My Album" and then
// `entries` entries, each with an alt text in Chinese.
inline std::string MinifiedAlbumPage(int entries) {
  std::string page = "<html><body><div class=\"works\"><h2 class=\"title\">My Album</h2><script>[";
  for (int i = 0; i < entries; ++i) {
    page.append(i == 0 ? "" : ",").append(EntryObject(i));
    page.append("<span class=\"alt\">").append(kAlbumWordGbk).append("</span>");
  }
  return page + "]</script></div></body></html>";
}

// `unit` repeated until the text holds at least `size` bytes.
inline std::string Repeated(std::string_view unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) {
    text.append(unit);
  }
  return text;
}

}  // namespace vexa::testing_support
