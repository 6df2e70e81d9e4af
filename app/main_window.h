// The program's one window: two address boxes, the check box, the three
// command buttons, the picture list and the two-part status bar.
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "app/picture_list_model.h"
#include "window/window_operations.h"

class QCheckBox;
class QTreeView;

namespace vexa {

class GuiThreadWindow;
class HintLineEdit;
class StatusBar;

// The site the window queries, and where pictures are saved.
struct MainWindowSetup {
  Text pageHost;
  Text pictureBaseAddress;
  // Download folders go below it (see SavingFolder).
  std::filesystem::path savingFolder;
};

class MainWindow final : public QWidget {
 public:
  // The whole window, frame included, where it opens.
  static constexpr QRect kFrameGeometry{50, 50, 602, 413};

  explicit MainWindow(MainWindowSetup setup);
  ~MainWindow() override;

  // The operations that worker threads call; workers keep them after the
  // window has gone.
  GuiThreadWindow& Operations() const { return *operations_; }

  // The operations on the controls, on the window's thread.
  // Empties the list and starts its next listing: that listing's identity.
  ListingId ClearPictures();
  // The listing that the list's last clear started.
  ListingId Listing() const;
  void AppendPictures(std::vector<PictureRow> rows);
  int PictureCount() const;
  std::vector<ListedRow> ListedRows() const;
  RowId FirstNotCleared() const;
  // The ends of a listing and of a row, as PictureRows gives them; from any
  // thread, while the window exists.
  std::stop_token ListingEnd(ListingId listing) const;
  std::stop_token RowEnd(RowId row) const;
  // The title of `row`, empty once it is gone; from any thread, while the
  // window exists.
  Text TitleOf(RowId row) const;
  void SetCells(const std::vector<CellWrite>& writes);
  void SetStatusText(StatusPart part, std::string_view text);
  Text AddressText(AddressBox box) const;

 private:
  void QueryAlbum();
  void QueryCollection();
  void DownloadPictures();

  const MainWindowSetup setup_;
  const std::shared_ptr<GuiThreadWindow> operations_;
  HintLineEdit* albumAddress_ = nullptr;
  HintLineEdit* userPageAddress_ = nullptr;
  QCheckBox* numberFileNames_ = nullptr;
  PictureListModel* pictures_ = nullptr;
  QTreeView* pictureList_ = nullptr;
  StatusBar* statusBar_ = nullptr;
};

}  // namespace vexa
