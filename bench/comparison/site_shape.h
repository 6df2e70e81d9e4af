// The shape of the benchmarks' generated site, alike whether window_bench
// serves it itself or bench_site writes it for nginx.
#pragma once

#include <cstddef>

namespace vexa::bench {

// Entries of the album that listing is timed on.
inline constexpr int kListedEntries = 10000;
// Pictures of the album that Download all is timed on, and of the set of
// large ones.
inline constexpr int kSmallPictures = 1000;
inline constexpr std::size_t kSmallPictureBytes = 200 * 1024;
inline constexpr int kLargePictures = 10;
inline constexpr std::size_t kLargePictureBytes = 20 * 1024 * 1024;
// Pictures of the large list, many times a desktop's usual limit of open
// files, and their size.
inline constexpr int kManyPictures = 10000;
inline constexpr std::size_t kManyPictureBytes = 20 * 1024;
// Pictures of each album of the latency comparison, and their two sizes.
inline constexpr int kLatencyPictures = 200;
inline constexpr std::size_t kLatencySmallPictureBytes = 20 * 1024;
inline constexpr std::size_t kLatencyLargePictureBytes = 200 * 1024;
// Albums that the collection query's user page links to, and their entries.
inline constexpr int kCollectionAlbums = 20;
inline constexpr int kEntriesPerCollectionAlbum = 50;

}  // namespace vexa::bench
