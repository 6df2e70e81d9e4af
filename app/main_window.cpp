/*
 * Builds the window's controls at fixed places and wires the three buttons to workers that share
 * the window's operations object. That object is made with the window and stopped first in the
 * destructor, so workers that still hold it afterwards find every call a no-op. The other methods
 * forward to the picture model, the status bar and the address boxes. GuiThreadWindow calls most
 * of them on the window's thread, but calls ListingEnd, RowEnd and TitleOf from workers, under its
 * own lock.
 */
#include "app/main_window.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTreeView>

#include "app/frame_geometry.h"
#include "app/gui_thread_window.h"
#include "app/hint_line_edit.h"
#include "app/qt_text.h"
#include "app/status_bar.h"
#include "download/download_all.h"
#include "gallery/album_query.h"
#include "gallery/collection_query.h"
#include "window/download_folder_name.h"

namespace vexa {
namespace {

// The button is a child of `window`, which deletes it. Its object name may differ from its shown
// caption, as the download button's does.
QPushButton* AddButton(QWidget* window, const char* name, const char* caption, QRect geometry) {
  auto* button = new QPushButton(QString::fromUtf8(caption), window);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(geometry);
  return button;
}

}  // namespace

MainWindow::MainWindow(MainWindowSetup setup)
    : setup_(std::move(setup)),
      operations_(std::make_shared<GuiThreadWindow>(this)) {
  setWindowTitle(QString::fromUtf8("Vexa图片下载"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/vexa.svg")));
  // Gives the whole frame 602 by 413 at 50,50 now; the client area shrinks once the desktop
  // reports the frame's margins.
  KeepFrameGeometry(*this, kFrameGeometry);

  const QString pageHost = ToQString(setup_.pageHost);
  albumAddress_ = new HintLineEdit(
      QString::fromUtf8("粘贴相册地址，如：") + pageHost + QStringLiteral("/works/470626"), this);
  albumAddress_->setObjectName(QString::fromUtf8("编辑框1"));
  albumAddress_->setGeometry(10, 9, 294, 32);
  userPageAddress_ = new HintLineEdit(
      QString::fromUtf8("粘贴图集地址，如：") + pageHost + QStringLiteral("/users/653060"), this);
  userPageAddress_->setObjectName(QString::fromUtf8("编辑框2"));
  userPageAddress_->setGeometry(10, 50, 360, 32);

  numberFileNames_ = new QCheckBox(QString::fromUtf8("异形字"), this);
  numberFileNames_->setObjectName(QString::fromUtf8("选择框1"));
  numberFileNames_->setGeometry(312, 16, 64, 16);
  // Each toggle is copied into the operations, so a worker naming a file reads it at once instead
  // of waiting for the window's thread.
  connect(numberFileNames_, &QCheckBox::toggled, this,
          [this](bool numbered) { operations_->NoteNumberedNames(numbered); });

  connect(AddButton(this, "查询相册", "查询相册", {375, 4, 80, 40}), &QPushButton::clicked, this,
          &MainWindow::QueryAlbum);
  connect(AddButton(this, "查询图集", "查询图集", {375, 46, 80, 40}), &QPushButton::clicked, this,
          &MainWindow::QueryCollection);
  connect(AddButton(this, "下载图片", "下载全部", {461, 3, 125, 82}), &QPushButton::clicked, this,
          &MainWindow::DownloadPictures);

  pictures_ = new PictureListModel(this);
  pictureList_ = new QTreeView(this);
  pictureList_->setObjectName(QString::fromUtf8("超级列表框3"));
  pictureList_->setGeometry(2, 89, 592, 274);
  pictureList_->setRootIsDecorated(false);
  pictureList_->setUniformRowHeights(true);
  pictureList_->setItemsExpandable(false);
  pictureList_->setModel(pictures_);
  pictureList_->header()->setStretchLastSection(false);
  // One width per model column, 580 pixels in all, which fits within the list's 592.
  constexpr std::array<int, 5> kColumnWidths = {120, 250, 50, 50, 110};
  for (int column = 0; column < static_cast<int>(kColumnWidths.size()); ++column) {
    pictureList_->setColumnWidth(column, kColumnWidths[static_cast<std::size_t>(column)]);
  }

  statusBar_ = new StatusBar(*this);
  statusBar_->setObjectName(QString::fromUtf8("状态条1"));

  // The list holds the focus at first, so that both hints stay in their boxes.
  pictureList_->setFocus();
  // The window and its controls exist: the window-created event.
  ReplaceDownloadFolderName(Text(DefaultDownloadFolderName));
}

// Runs before the child widgets go, so workers blocked on a window call wake, and later calls
// touch nothing.
MainWindow::~MainWindow() { operations_->Stop(); }

void MainWindow::QueryAlbum() {
  // The album box is read here on the window's thread and its text handed to the worker.
  StartUrlWorker(AlbumThreadEntry, {operations_, setup_.pictureBaseAddress},
                 AddressText(AddressBox::Album));
}

void MainWindow::QueryCollection() {
  StartCollectionWorker({operations_, setup_.pictureBaseAddress});
}

void MainWindow::DownloadPictures() { DownloadAll({operations_, setup_.savingFolder}); }

// GuiThreadWindow records the returned listing and the first row not cleared right after this
// call, for workers to compare against.
ListingId MainWindow::ClearPictures() { return pictures_->Clear(); }

ListingId MainWindow::Listing() const { return pictures_->Listing(); }

void MainWindow::AppendPictures(std::vector<PictureRow> rows) { pictures_->Append(std::move(rows)); }

int MainWindow::PictureCount() const { return pictures_->rowCount(); }

std::vector<ListedRow> MainWindow::ListedRows() const { return pictures_->AllListed(); }

RowId MainWindow::FirstNotCleared() const { return pictures_->FirstNotCleared(); }

std::stop_token MainWindow::ListingEnd(ListingId listing) const {
  return pictures_->ListingEnd(listing);
}

std::stop_token MainWindow::RowEnd(RowId row) const { return pictures_->RowEnd(row); }

Text MainWindow::TitleOf(RowId row) const { return pictures_->TitleOf(row); }

void MainWindow::SetCells(const std::vector<CellWrite>& writes) { pictures_->SetCells(writes); }

void MainWindow::SetStatusText(StatusPart part, std::string_view text) {
  statusBar_->SetText(part, ToQString(text));
}

Text MainWindow::AddressText(AddressBox box) const {
  // Any box other than Album reads the user page box.
  return FromQString((box == AddressBox::Album ? albumAddress_ : userPageAddress_)->text());
}

}  // namespace vexa
