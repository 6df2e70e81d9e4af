// The collection query: a user page of the site names the download folder
// after its author and starts one album query per work link.
#pragma once

#include "gallery/gallery_context.h"

namespace vexa {

// Album queries of collections alive at one time. The page host answers two
// pages at a time, and a query holds a few times its page while it reads
// it: a user page of thousands of links must neither start thousands of
// threads at once nor hold hundreds of pages.
inline constexpr int kMostLiveCollectionAlbums = 4;

// Clears the list, reads the user page address from its box, fetches the
// page, replaces the download folder name with the author's name (empty when
// the page names none) and starts an album query on every work link, in
// order, each once fewer than kMostLiveCollectionAlbums run. Those queries
// list their albums in the collection's listing without clearing the list,
// so every album is listed; once a later clear has ended that listing, or
// transfers have stopped, the queries not yet started never start, and one
// that starts too late fetches nothing.
void CollectionQueryWorker(const GalleryContext& context);

// Runs CollectionQueryWorker in a new detached thread; false when no thread
// could be started.
bool StartCollectionWorker(const GalleryContext& context);

}  // namespace vexa
