// Writes the generated site that the download comparison serves with nginx:
// album pages in the site's shape (UTF-8, an h2 title, the entries on one
// long line), a user page, the pictures, the URL lists that the download
// tools are given, and the entry pattern that the listing floor greps for.
//
//   bench_site FOLDER ORIGIN [latency]    (ORIGIN as "http://127.0.0.1:8080")
//
// With "latency" it writes only the latency comparison's two albums of 200
// pictures, of 20 KiB and of 200 KiB, and their pictures.
//
// Pages are files without an extension below works/ and users/. It prints
// what it wrote as "name=value" lines, paths relative to FOLDER.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/comparison/site_shape.h"
#include "gallery/page_patterns.h"
#include "sample/site_pages.h"

namespace {

using namespace vexa;
using namespace vexa::bench;
using namespace vexa::sample;
namespace fs = std::filesystem;

// Numbers of the large and the many pictures' bytes start here, so no two
// pictures match.
constexpr int kLargeNumbersFrom = 100000;
constexpr int kManyNumbersFrom = 200000;
constexpr int kLatencySmallNumbersFrom = 300000;
constexpr int kLatencyLargeNumbersFrom = 400000;

// Writes `bytes` to `folder`/`name`, making missing folders; false on failure.
bool WriteFile(const fs::path& folder, const std::string& name, std::string_view bytes) {
  const fs::path path = folder / name;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !error && file.good();
}

class SiteWriter {
 public:
  SiteWriter(fs::path folder, std::string origin)
      : folder_(std::move(folder)), origin_(std::move(origin)) {}

  bool Ok() const { return ok_; }

  // An album page of `count` entries whose pictures lie below pictures/`set`.
  void Album(const std::string& name, const std::string& page, const std::string& set, int count) {
    Write(page, AlbumPage("基准 " + set + "相册", NumberedEntries(set, count)));
    std::printf("%s=%s\n%s_entries=%d\n", name.c_str(), page.c_str(), name.c_str(), count);
  }

  // Pictures pictures/`set`/1.jpg ... and the list of their addresses.
  void Pictures(const std::string& set, int count, std::size_t size, int firstNumber) {
    std::string urls;
    for (int i = 1; i <= count; ++i) {
      const std::string path = "pictures/" + set + "/" + std::to_string(i) + ".jpg";
      Write(path, PictureBytes(firstNumber + i, size));
      urls += origin_ + "/" + path + "\n";
    }
    Write(set + ".urls", urls);
    std::printf("%s_urls=%s.urls\n", set.c_str(), set.c_str());
  }

  // The albums of a collection, the user page users/20 that links to them,
  // and users/21 that links to them below slow/, where the server spaces
  // the requests out so that concurrent ones overlap long enough to count.
  void Collection() {
    std::vector<std::string> links[2];
    for (int i = 1; i <= kCollectionAlbums; ++i) {
      const std::string page = "works/c" + std::to_string(i);
      Write(page, AlbumPage("基准 图集" + std::to_string(i),
                            NumberedEntries("c" + std::to_string(i), kEntriesPerCollectionAlbum)));
      links[0].push_back(origin_ + "/" + page);
      links[1].push_back(origin_ + "/slow/" + page);
    }
    Write("users/20", UserPage("基准作者", links[0]));
    Write("users/21", UserPage("基准作者", links[1]));
    std::printf("user_page=users/20\nspaced_user_page=slow/users/21\n");
    std::printf("collection_albums=%d\ncollection_rows=%d\n", kCollectionAlbums,
                kCollectionAlbums * kEntriesPerCollectionAlbum);
  }

  void EntryPatternFile() {
    Write("entry-pattern.txt", EntryPattern);
    std::printf("entry_pattern=entry-pattern.txt\n");
  }

 private:
  void Write(const std::string& name, std::string_view bytes) {
    if (!WriteFile(folder_, name, bytes)) {
      std::fprintf(stderr, "bench_site: cannot write %s\n", (folder_ / name).c_str());
      ok_ = false;
    }
  }

  const fs::path folder_;
  const std::string origin_;
  bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  const bool latencyOnly = argc == 4 && std::string_view(argv[3]) == "latency";
  if (argc != 3 && !latencyOnly) {
    std::fprintf(stderr, "usage: bench_site FOLDER ORIGIN [latency]\n");
    return 2;
  }
  SiteWriter site(argv[1], argv[2]);
  if (latencyOnly) {
    site.Album("latency_small_album", "works/latency-small", "latency_small", kLatencyPictures);
    site.Pictures("latency_small", kLatencyPictures, kLatencySmallPictureBytes,
                  kLatencySmallNumbersFrom);
    site.Album("latency_large_album", "works/latency-large", "latency_large", kLatencyPictures);
    site.Pictures("latency_large", kLatencyPictures, kLatencyLargePictureBytes,
                  kLatencyLargeNumbersFrom);
    return site.Ok() ? 0 : 1;
  }
  site.Album("list_album", "works/10000", "list", kListedEntries);
  site.Album("small_album", "works/1000", "small", kSmallPictures);
  site.Pictures("small", kSmallPictures, kSmallPictureBytes, 0);
  site.Album("large_album", "works/10", "large", kLargePictures);
  site.Pictures("large", kLargePictures, kLargePictureBytes, kLargeNumbersFrom);
  site.Album("many_album", "works/many", "many", kManyPictures);
  site.Pictures("many", kManyPictures, kManyPictureBytes, kManyNumbersFrom);
  site.Collection();
  site.EntryPatternFile();
  return site.Ok() ? 0 : 1;
}
