// The real window on X with a window manager, as a desktop shows it: run by
// scripts/with-window-manager.sh on a virtual display that openbox manages.
#include "app/main_window.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "tests/app/window_driver.h"
#include "tests/app/x11_window_geometry.h"

namespace vexa {
namespace {

using namespace testing_support;

// The whole window, frame included, where it opens.
constexpr QRect kWholeWindow(50, 50, 602, 413);
// Only guards against hanging when the window never fits its frame.
constexpr std::chrono::seconds kGiveUpAfter{60};

void ExpectStatusBarAlongTheBottom(const QWidget& window) {
  const int width = window.width();
  EXPECT_EQ(Find<QWidget>(window, "状态条1")->geometry(),
            QRect(0, window.height() - 20, width, 20));
  const QList<QLabel*> parts = StatusParts(window);
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0]->geometry(), QRect(0, 0, 400, 20));
  EXPECT_EQ(parts[1]->geometry(), QRect(400, 0, width - 400, 20));
  // The list keeps its place above the status bar.
  EXPECT_LE(Find<QWidget>(window, "超级列表框3")->geometry().bottom(),
            Find<QWidget>(window, "状态条1")->geometry().top());
}

struct FrameCase {
  const char* name;
  bool frameless;  // asks the window manager for no frame
};

// The window manager frames the window only after it is shown, and frames it
// anew when its decorations are taken away or given back, without moving the
// window: each time the whole window becomes 602 × 413 at 50, 50 again.
TEST(FramedWindowTest, TheWholeWindowKeepsItsSizeAndPlaceWhateverItsFrame) {
  MainWindow window({Text("http://www.vexa.example"), "http://img.vexa.example/", "/nonexistent"});
  window.show();
  const FrameCase cases[] = {{"framed once shown", false},
                             {"frame taken away", true},
                             {"frame given back", false}};
  for (const FrameCase& frame : cases) {
    SCOPED_TRACE(frame.name);
    window.windowHandle()->setFlag(Qt::FramelessWindowHint, frame.frameless);
    std::optional<X11WindowGeometry> onScreen;
    // Until the screen shows the window so, and Qt has heard of it.
    const bool fitted = ProcessEventsUntil(
        [&] {
          onScreen = X11Geometry(window);
          return onScreen && onScreen->frame.isNull() == frame.frameless &&
                 onScreen->WholeWindow() == kWholeWindow && window.geometry() == onScreen->client;
        },
        QDeadlineTimer(kGiveUpAfter));
    ASSERT_TRUE(onScreen);
    EXPECT_TRUE(fitted) << "the window with its frame is at "
                        << testing::PrintToString(onScreen->WholeWindow()) << ", Qt has it at "
                        << testing::PrintToString(window.geometry());
    ExpectStatusBarAlongTheBottom(window);
  }
}

}  // namespace
}  // namespace vexa
