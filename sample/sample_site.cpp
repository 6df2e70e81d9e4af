#include "sample/sample_site.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace vexa::sample {
namespace {

namespace fs = std::filesystem;

constexpr int kPicturesPerAlbum = 12;

// A dozen entries below `folder`, mostly landscape with every third one
// upright, so that the size cells differ.
std::vector<AlbumEntry> Dozen(const std::string& folder) {
  std::vector<AlbumEntry> entries;
  for (int number = 1; number <= kPicturesPerAlbum; ++number) {
    const bool upright = number % 3 == 0;
    char name[16];
    std::snprintf(name, sizeof name, "/%02d.jpg", number);
    entries.push_back({folder + name, upright ? 240 : 320, upright ? 320 : 240});
  }
  return entries;
}

// `path` below `directory`, for a site path that starts with "/".
fs::path Below(const fs::path& directory, std::string_view sitePath) {
  return directory / fs::path(std::u8string(sitePath.begin() + 1, sitePath.end()));
}

// Writes `bytes` to `file`, making its folders; what failed, if anything.
std::optional<std::string> WriteFile(const fs::path& file, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    return "cannot write " + file.string();
  }
  return std::nullopt;
}

}  // namespace

const std::vector<SampleAlbum>& SampleAlbums() {
  static const std::vector<SampleAlbum> albums = {
      {"/works/470626", "秋日山居", Scenery::AutumnHills, false, Dozen("2023/10/470626")},
      {"/works/471203", "江南烟雨", Scenery::MistyRain, false, Dozen("2023/11/471203")},
      {"/works/472318", "海边日落", Scenery::SeaSunset, true, Dozen("2023/12/472318")},
  };
  return albums;
}

std::optional<std::string> WriteSampleSite(const fs::path& directory, std::string_view pageHost) {
  std::vector<std::string> links;
  for (const SampleAlbum& album : SampleAlbums()) {
    links.push_back(std::string(pageHost) + album.path);
    // The title is what the heading holds after its last blank.
    const std::string page =
        AlbumPage("相册 " + album.title, album.pictures, album.fallbackForm);
    if (auto failure = WriteFile(Below(directory, album.path), page)) {
      return failure;
    }
    for (std::size_t i = 0; i < album.pictures.size(); ++i) {
      const AlbumEntry& entry = album.pictures[i];
      const std::string jpeg =
          PaintPicture(album.scenery, static_cast<int>(i + 1), entry.width, entry.height);
      if (jpeg.empty()) {
        return "cannot encode the picture " + entry.path + " as JPEG";
      }
      const fs::path file = Below(directory, std::string(PicturesPath) + entry.path);
      if (auto failure = WriteFile(file, jpeg)) {
        return failure;
      }
    }
  }
  return WriteFile(Below(directory, UserPagePath), UserPage(AuthorName, links));
}

}  // namespace vexa::sample
