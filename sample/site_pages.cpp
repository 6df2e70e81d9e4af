#include "sample/site_pages.h"

#include <algorithm>

namespace vexa::sample {

std::string AlbumPage(std::string_view heading, const std::vector<AlbumEntry>& entries,
                      bool withTextMembers) {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>album</title></head>\n"
      "<body>\n";
  if (!heading.empty()) {
    page += "<h2 class=\"album-title\">" + std::string(heading) + "</h2>\n";
  }
  page += "<script>window.__album = {\"pictures\":[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const AlbumEntry& entry = entries[i];
    // A comma goes before every entry but the first, so an empty vector gives "[]".
    page += (i == 0 ? "" : ",");
    page += "{\"img\":\"" + entry.path + "\",\"width\":" + std::to_string(entry.width);
    page += withTextMembers ? ",\"text\":\"\",\"content\":\"\"" : "";
    // The id is the 1-based position, e.g. the third entry gets "id":3.
    page +=
        ",\"height\":" + std::to_string(entry.height) + ",\"id\":" + std::to_string(i + 1) + "}";
  }
  return page + "]};</script>\n</body>\n</html>\n";
}

std::vector<AlbumEntry> NumberedEntries(const std::string& folder, int count) {
  std::vector<AlbumEntry> entries;
  for (int i = 1; i <= count; ++i) {
    entries.push_back({folder + "/" + std::to_string(i) + ".jpg", 1080, 720});
  }
  return entries;
}

std::string PictureBytes(int number, std::size_t size) {
  // The JPEG start-of-image and APP0 markers.
  std::string bytes = "\xFF\xD8\xFF\xE0";
  // The string grows to at least these four bytes so the loop can fill from index 4. The later
  // resize then cuts it to `size`, so a size of 2 gives just "\xFF\xD8".
  bytes.resize(std::max(size, bytes.size()));
  // Mixing the number into the seed starts each picture's filler at a different state.
  unsigned state = 2166136261U ^ static_cast<unsigned>(number);
  for (std::size_t i = 4; i < bytes.size(); ++i) {
    state = state * 1103515245U + 12345U;
    // Each byte is the top byte of the state, since the low bits of this step repeat quickly.
    bytes[i] = static_cast<char>(state >> 24);
  }
  bytes.resize(size);
  return bytes;
}

std::string UserPage(std::string_view author, const std::vector<std::string>& links) {
  std::string page = "<!DOCTYPE html>\n<html>\n<body>\n";
  if (!author.empty()) {
    page += "<div class=\"author\"><span class=\"author_name\">" + std::string(author) +
            "</span></div>\n";
  }
  for (const std::string& link : links) {
    page += "<li><a href=\"" + link + "\" class=\"work-link\">work</a></li>\n";
  }
  return page + "</body>\n</html>\n";
}

}  // namespace vexa::sample
