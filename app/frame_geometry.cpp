#include "app/frame_geometry.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "app/frame_extents_watch.h"

namespace vexa {
namespace {

// Fits the window to its frame whenever Qt may have learnt the frame's
// margins: with the move that follows a window manager's framing or
// reframing of the window, and when the window manager reports new frame
// extents, which may come after that move.
class FrameFitter final : public QObject {
 public:
  FrameFitter(QWidget& window, QRect frame) : QObject(&window), window_(window), frame_(frame) {
    window_.setFixedSize(frame_.size());
    window_.move(frame_.topLeft());
    window_.installEventFilter(this);
    new FrameExtentsWatch(window_, [this] { Fit(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Move) {
      Fit();
    }
    return false;
  }

 private:
  // Asks once for the client size that the current frame leaves, and puts
  // the frame in its place.
  void Fit() {
    QWindow* handle = window_.windowHandle();
    if (handle == nullptr) {
      return;
    }
    const QSize client = frame_.size().shrunkBy(handle->frameMargins());
    if (window_.minimumSize() == client && window_.maximumSize() == client) {
      return;
    }
    window_.setFixedSize(client);
    // The widget would place the frame by the margins it saw last; the
    // window's handle has the new ones.
    handle->setFramePosition(frame_.topLeft());
  }

  QWidget& window_;
  const QRect frame_;
};

}  // namespace

void KeepFrameGeometry(QWidget& window, QRect frame) { new FrameFitter(window, frame); }

}  // namespace vexa
