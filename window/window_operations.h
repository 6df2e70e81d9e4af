// What the workers of the queries and the download ask of the main window.
// The window toolkit stays behind this interface, so the workers build and
// are tested without it.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vexa {

// Columns of the picture list, 0-based as the list counts them. The column
// headed "长度" holds the width and the one headed "宽度" the height.
enum class PictureColumn : int { Title = 0, Address = 1, Width = 2, Height = 3, Status = 4 };

// The two parts of the status bar.
enum class StatusPart : int { QueryState = 0, ResultCount = 1 };

enum class AddressBox { Album, UserPage };

// One row as a query appends it; its status cell starts empty.
struct PictureRow {
  Text title;
  Text address;
  Text width;
  Text height;

  bool operator==(const PictureRow&) const = default;
};

// A row's identity: given when the row is appended and never given again, so
// that a worker holding it reaches its own row, or no row once that one has
// been cleared away, however the list was refilled meanwhile.
struct RowId {
  std::uint64_t value = 0;  // 0: no row

  explicit operator bool() const { return value != 0; }
  auto operator<=>(const RowId&) const = default;
};

// A listing's identity: the rows and status texts that one query, or the
// album queries of one collection, give after the clear that starts it. Each
// clear hands out a new one and ends every listing before it; the window
// then drops whatever an ended listing still gives, in the same operation
// that would have shown it, so a slow query of an earlier listing cannot mix
// its rows or its count into a later one. The empty identity is a listing
// that has ended.
struct ListingId {
  std::uint64_t value = 0;

  bool operator==(const ListingId&) const = default;
};

// A row read at one moment: its identity and the four cells a query wrote.
struct ListedRow {
  RowId id;
  PictureRow cells;
};

// What names a row's picture file: the check box "异形字" (name files by row
// number) and the row's title, empty once the row is gone.
struct FileNaming {
  bool numbered = false;
  Text title;
};

// Every operation may be called from any thread. Those on controls are
// carried out on the window's thread, one at a time, and have completed when
// they return; operations of different callers never overlap, but sequences
// of them interleave. Once the program is ending they do nothing and read as
// empty.
class WindowOperations {
 public:
  virtual ~WindowOperations() = default;

  // Empties the list and starts a listing, ending every earlier one; the
  // new listing's identity (empty once the program is ending).
  virtual ListingId ClearPictures() = 0;
  // Whether a later clear has ended `listing`. Answered at once, without
  // waiting for the window's thread, so that a query may ask before it
  // fetches a page.
  virtual bool ListingEnded(ListingId listing) = 0;
  // Stopped by the clear that ends `listing`, and stopped already when one
  // has, so that a page fetched for it stops the moment it ends. Answered
  // at once, without waiting for the window's thread.
  virtual std::stop_token ListingEnd(ListingId listing) = 0;
  // Appends the rows, each with all its cells, at the end of the list, when
  // `listing` is the list's listing; drops them when it has ended.
  virtual void AppendPictures(ListingId listing, std::vector<PictureRow> rows) = 0;
  // Every row, in list order, with its identity, read at one moment.
  virtual std::vector<ListedRow> ListedRows() = 0;
  // The check box and the title of `row`, read at one moment. Answered
  // without waiting for the window's thread, as it is asked once a picture.
  virtual FileNaming FileNamingOf(RowId row) = 0;
  // Whether a clear has taken `row` away. Answered at once, without waiting
  // for the window's thread, so that a worker may ask before each costly
  // step.
  virtual bool RowGone(RowId row) = 0;
  // Stopped by the clear that takes `row` away, and stopped already when
  // one has, so that a download for the row stops the moment it goes.
  // Answered at once, without waiting for the window's thread.
  virtual std::stop_token RowEnd(RowId row) = 0;
  // A row that is gone is left alone. May return before the write is
  // carried out, which then happens soon after, in no set order with the
  // caller's later operations: a worker's status is its last word.
  virtual void SetCellText(RowId row, PictureColumn column, std::string_view text) = 0;
  // The status texts of a listing that has ended are dropped, like its rows.
  virtual void SetStatusText(ListingId listing, StatusPart part, std::string_view text) = 0;
  // Sets the part to `text` of the list's row count, both in one operation,
  // so that the count shown is that of the list as it then is: the rows of
  // `listing`, as no other listing's rows stay.
  virtual void SetStatusToRowCount(ListingId listing, StatusPart part,
                                   const std::function<Text(int rowCount)>& text) = 0;
  virtual Text AddressText(AddressBox box) = 0;

  // The sub-folder of the program directory that pictures are saved in.
  // Every reader gets one whole name, the old or the new, while another
  // thread replaces it.
  virtual Text DownloadFolderName() = 0;
  virtual void ReplaceDownloadFolderName(Text name) = 0;
};

}  // namespace vexa
