// The bundled sample site: three albums of a dozen pictures each and the
// user page that links them, in the shape the queries read, so that the
// program built for a site on 127.0.0.1 shows its whole job.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample/sample_pictures.h"
#include "sample/site_pages.h"

namespace vexa::sample {

struct SampleAlbum {
  std::string path;   // the album page, e.g. "/works/470626"
  std::string title;  // UTF-8; the rows' titles are this and a number
  Scenery scenery;
  // Entries with empty text and content members, which only the fallback
  // pattern reads.
  bool fallbackForm = false;
  std::vector<AlbumEntry> pictures;  // paths below "/pictures/"
};

// The user page, whose work links are the albums in order.
inline constexpr std::string_view UserPagePath = "/users/653060";
// The author named on the user page (UTF-8).
inline constexpr std::string_view AuthorName = "陈晓岚";
// Where the pictures lie on the site.
inline constexpr std::string_view PicturesPath = "/pictures/";

const std::vector<SampleAlbum>& SampleAlbums();

// Writes the site below `directory`, replacing files of the same names: the
// pages at their paths (files without an extension, to be served as UTF-8
// HTML) and the pictures below "pictures". The work links of the user page
// are `pageHost` followed by an album's path, since the program uses links
// unchanged. Returns a description of what failed, if anything did.
std::optional<std::string> WriteSampleSite(const std::filesystem::path& directory,
                                           std::string_view pageHost);

}  // namespace vexa::sample
