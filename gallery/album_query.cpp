#include "gallery/album_query.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gallery/page_fetch.h"
#include "gallery/page_patterns.h"
#include "gallery/status_texts.h"
#include "regex/regex_object.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

// Rows handed to the window in one operation: few operations keep a large
// album quick to list, and a bounded batch keeps each one short.
constexpr int kRowsPerAppend = 2000;

// Appends a row for every match of `entries`, in order, in batches; the
// height is group `heightGroup` of each match.
void AppendEntryRows(WindowOperations& window, ListingId listing, const RegexObject& entries,
                     const Text& title, const Text& pictureBaseAddress, int heightGroup) {
  const int count = entries.MatchCount();
  for (int first = 1; first <= count; first += kRowsPerAppend) {
    const int last = std::min(count, first + kRowsPerAppend - 1);
    std::vector<PictureRow> rows;
    rows.reserve(static_cast<std::size_t>(last - first + 1));
    for (int i = first; i <= last; ++i) {
      rows.push_back({title + std::to_string(i), pictureBaseAddress + entries.SubMatchText(i, 1),
                      entries.SubMatchText(i, 2), entries.SubMatchText(i, heightGroup)});
    }
    window.AppendPictures(listing, std::move(rows));
  }
}

// Fetches the album page and appends its entries' rows, telling in the
// status bar which pattern read them. The clear that ends the listing ends
// the fetch, so that its place at the host goes to the later query's page.
void ListEntries(WindowOperations& window, ListingId listing, const Text& pictureBaseAddress,
                 const Text& address) {
  RegexObject entries;
  RegexObject title;
  const Text page = FetchPage(address, window.ListingEnd(listing));
  entries.Search(EntryPattern, page, false, true);
  title.Search(TitlePattern, page, false, true);

  int heightGroup = 3;
  if (entries.MatchCount() > 0) {
    window.SetStatusText(listing, StatusPart::QueryState, AlbumQueryNormal);
  } else {
    window.SetStatusText(listing, StatusPart::QueryState, AlbumQuerySwitched);
    entries.Search(FallbackEntryPattern, page, false, true);
    heightGroup = 5;
  }
  AppendEntryRows(window, listing, entries, title.SubMatchText(1, 1), pictureBaseAddress,
                  heightGroup);
}

}  // namespace

bool StartUrlWorker(UrlThreadEntry entry, const GalleryContext& context, std::string_view address) {
  return StartWorkerThread([entry, context, address = Text(address)] { entry(context, address); });
}

void AlbumQueryWorker(const GalleryContext& context, const Text& address) {
  ListAlbum(context, context.window->ClearPictures(), address);
}

void ListAlbum(const GalleryContext& context, ListingId listing, const Text& address) {
  WindowOperations& window = *context.window;
  try {
    ListEntries(window, listing, context.pictureBaseAddress, address);
  } catch (const std::bad_alloc&) {
    // Memory ran out over a huge page: the query ends as for a page without
    // entries, and the program runs on.
    window.SetStatusText(listing, StatusPart::QueryState, AlbumQuerySwitched);
  }
  window.SetStatusToRowCount(listing, StatusPart::ResultCount, ResultCountText);
}

}  // namespace vexa
