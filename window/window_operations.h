// What the workers of the queries and the download ask of the main window.
// The window toolkit stays behind this interface, so the workers build and
// are tested without it.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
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

  virtual void ClearPictures() = 0;
  // Appends the rows, each with all its cells, at the end of the list.
  virtual void AppendPictures(std::vector<PictureRow> rows) = 0;
  // Every row, in list order, with its identity, read at one moment.
  virtual std::vector<ListedRow> ListedRows() = 0;
  // The check box and the title of `row`, read at one moment. Answered
  // without waiting for the window's thread, as it is asked once a picture.
  virtual FileNaming FileNamingOf(RowId row) = 0;
  // Whether a clear has taken `row` away. Answered at once, without waiting
  // for the window's thread, so that a worker may ask before each costly
  // step.
  virtual bool RowGone(RowId row) = 0;
  // A row that is gone is left alone. May return before the write is
  // carried out, which then happens soon after, in no set order with the
  // caller's later operations: a worker's status is its last word.
  virtual void SetCellText(RowId row, PictureColumn column, std::string_view text) = 0;
  virtual void SetStatusText(StatusPart part, std::string_view text) = 0;
  // Sets the part to `text` of the list's row count, both in one operation,
  // so that the count shown is that of the list as it then is.
  virtual void SetStatusToRowCount(StatusPart part, const std::function<Text(int rowCount)>& text) = 0;
  virtual Text AddressText(AddressBox box) = 0;

  // The sub-folder of the program directory that pictures are saved in.
  // Every reader gets one whole name, the old or the new, while another
  // thread replaces it.
  virtual Text DownloadFolderName() = 0;
  virtual void ReplaceDownloadFolderName(Text name) = 0;
};

}  // namespace vexa
