#include "gallery/collection_query.h"

#include <thread>

#include "gallery/album_query.h"
#include "gallery/page_fetch.h"
#include "gallery/page_patterns.h"
#include "http/http_client.h"
#include "regex/regex_object.h"
#include "worker/live_workers.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

// Never destroyed: an album query counts itself out at its very end,
// possibly while the process runs its exit handlers.
LiveWorkers& LiveCollectionAlbums() {
  static auto* const workers = new LiveWorkers(kMostLiveCollectionAlbums);
  return *workers;
}

// Lists the album at `address` in `listing`, unless a later clear has ended
// that listing while the query waited for its turn among the live ones.
void ListCollectionAlbum(const GalleryContext& context, ListingId listing, const Text& address) {
  if (!context.window->ListingEnded(listing)) {
    ListAlbum(context, listing, address);
  }
}

}  // namespace

void CollectionQueryWorker(const GalleryContext& context) {
  WindowOperations& window = *context.window;
  RegexObject links;
  RegexObject author;
  const ListingId listing = window.ClearPictures();
  const Text page =
      FetchPage(window.AddressText(AddressBox::UserPage), window.ListingEnd(listing));
  links.Search(WorkLinkPattern, page, false, true);
  author.Search(AuthorPattern, page, false, true);
  // A later query's folder is not this ended listing's to rename.
  if (!window.ListingEnded(listing)) {
    window.ReplaceDownloadFolderName(author.SubMatchText(1, 1));
  }
  for (int i = 1;
       i <= links.MatchCount() && !HttpClientStopping() && !window.ListingEnded(listing); ++i) {
    StartLiveWorker(LiveCollectionAlbums(),
                             [context, listing, address = links.SubMatchText(i, 1)] {
                               ListCollectionAlbum(context, listing, address);
                             });
    // The album queries start one right after another, with only a yield
    // between them.
    std::this_thread::yield();
  }
}

bool StartCollectionWorker(const GalleryContext& context) {
  return StartWorkerThread([context] { CollectionQueryWorker(context); });
}

}  // namespace vexa
