// Pages in the shape the site serves them (UTF-8), for the tests, the
// benchmarks and the sample site.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::sample {

struct AlbumEntry {
  std::string path;  // below the picture host, e.g. "2019/11/1/x.jpg"
  int width = 0;
  int height = 0;
};

// An album page: a heading line whose text after its last blank is the
// title (`heading`, may be empty for a page without one) and the entries
// embedded as a JSON array on one long line. `withTextMembers` gives every
// entry empty text and content members between its width and height.
std::string AlbumPage(std::string_view heading, const std::vector<AlbumEntry>& entries,
                      bool withTextMembers = false);

// Entries `folder`/1.jpg ... `folder`/`count`.jpg, each 1080 wide and 720 high.
std::vector<AlbumEntry> NumberedEntries(const std::string& folder, int count);

// The bytes of picture `number`: `size` bytes that start like a JPEG file
// and differ from those of every other number, made without storing any.
std::string PictureBytes(int number, std::size_t size);

// A user page: one work link per line and the author's name in its span
// (no span when `author` is empty).
std::string UserPage(std::string_view author, const std::vector<std::string>& links);

}  // namespace vexa::sample
