// Hears of a window manager's new frame around a window even when the news
// comes after the window's last move, which is when Qt looks at the frame.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>

class QWidget;

namespace vexa {

class FrameExtentsWatch final : public QObject, public QAbstractNativeEventFilter {
 public:
  // Runs `changed` on the window's thread, once Qt has taken in the news,
  // whenever the window manager sets the frame extents of `window` (X11's
  // _NET_FRAME_EXTENTS). Watches nothing on other display systems.
  FrameExtentsWatch(QWidget& window, std::function<void()> changed);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget& window_;
  const std::function<void()> changed_;
  const std::uint32_t frameExtentsAtom_;
};

}  // namespace vexa
