// Takes the README's screenshot: the real window on the sample site with the
// hint's album listed and downloaded, saved as a PNG with its title bar and
// frame as the window manager draws them.
//   vexa-screenshot OUTPUT.png
// It runs on the X display it is given (scripts/screenshot.sh starts a
// virtual one with a window manager) and saves the pictures in a temporary
// folder that it removes.
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/program.h"
#include "gallery/site_addresses.h"
#include "http/http_client.h"
#include "tests/app/window_driver.h"
#include "tests/app/x11_window_geometry.h"

namespace {

using namespace vexa::testing_support;

// How long the window manager may take to frame the window before the
// driver gives up on it.
constexpr std::chrono::seconds kFramingLimit{60};

// The whole window as the screen shows it, frame included, once the window
// manager has framed it and the window fits its frame; nothing without a
// window manager.
std::optional<QPixmap> GrabFramedWindow(vexa::MainWindow& window) {
  std::optional<X11WindowGeometry> onScreen;
  const bool framed = ProcessEventsUntil(
      [&] {
        onScreen = X11Geometry(window);
        return onScreen && !onScreen->frame.isNull() &&
               onScreen->WholeWindow() == vexa::MainWindow::kFrameGeometry &&
               window.geometry() == onScreen->client;
      },
      QDeadlineTimer(kFramingLimit));
  if (!framed) {
    return std::nullopt;
  }
  window.repaint();
  const QRect frame = onScreen->WholeWindow();
  // The root window holds what the window manager drew around the window.
  return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

// Presses the buttons as a newcomer would, checks that every row was saved
// and writes the framed window to `output`. What went wrong, if anything did.
std::optional<std::string> ListDownloadAndGrab(vexa::MainWindow& window, const QString& output) {
  // The album box still holds its hint, whose address is the sample album.
  Find<QPushButton>(window, "查询相册")->click();
  ProcessEventsUntilWorkersEnd(window);
  const int rows = ShownRows(window);
  if (rows == 0) {
    return "the album gave no rows; is the sample site running?";
  }
  Find<QPushButton>(window, "下载图片")->click();
  ProcessEventsUntilWorkersEnd(window);
  for (int row = 0; row < rows; ++row) {
    if (ShownCell(window, row, 4) != "下载成功") {
      return "row " + std::to_string(row + 1) + " was not saved";
    }
  }
  const std::optional<QPixmap> picture = GrabFramedWindow(window);
  if (!picture) {
    return "no window manager framed the window";
  }
  if (!picture->save(output, "PNG")) {
    return "cannot write " + output.toStdString();
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vexa-screenshot OUTPUT.png\n", stderr);
    return 2;
  }
  QApplication application(argc, argv);
  vexa::InitHttpClient();
  std::string scratch =
      (std::filesystem::temp_directory_path() / "vexa-screenshot-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    std::fputs("vexa-screenshot: cannot make a temporary folder\n", stderr);
    return 1;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  std::optional<std::string> failure = "the window was closed first";
  vexa::RunMainWindow(application,
                      {vexa::Text(vexa::PageHost), vexa::Text(vexa::PictureBaseAddress), scratch},
                      [&](vexa::MainWindow& window) {
                        // Inside the event loop, so that closing the window ends it.
                        QTimer::singleShot(0, &window, [&] {
                          failure = ListDownloadAndGrab(window, output);
                          window.close();
                        });
                      });
  std::filesystem::remove_all(scratch);
  if (failure) {
    std::fprintf(stderr, "vexa-screenshot: %s\n", failure->c_str());
    return 1;
  }
  return 0;
}
