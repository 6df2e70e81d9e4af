// The album query: one album page of the site becomes rows of the picture
// list, with the outcome in the status bar.
#pragma once

#include <string_view>

#include "gallery/gallery_context.h"
#include "text/text.h"

namespace vexa {

// A routine that a query thread runs on its own copy of an address.
using UrlThreadEntry = void (*)(const GalleryContext& context, const Text& address);

// Copies `address` and runs `entry` on the copy in a new detached thread.
// False when no thread could be started.
bool StartUrlWorker(UrlThreadEntry entry, const GalleryContext& context, std::string_view address);

// Fetches the album page at `address` and appends, in `listing`, one row per
// picture entry: the album title and the entry's number, the picture's
// address, its width and its height; the status bar tells how the page was
// read and how many rows the list then holds. Once a later clear has ended
// `listing`, the window drops the rows and texts that are still to come.
void ListAlbum(const GalleryContext& context, ListingId listing, const Text& address);

// Clears the list, starting a listing of its own, then lists the album at
// `address` in it.
void AlbumQueryWorker(const GalleryContext& context, const Text& address);

// What an album query's thread runs when the album button starts it.
inline constexpr UrlThreadEntry AlbumThreadEntry = &AlbumQueryWorker;

}  // namespace vexa
