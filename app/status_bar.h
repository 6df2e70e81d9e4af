// The window's status bar: two sunken parts along the bottom edge of the
// window's client area, across its whole width, as a status bar control lies
// whatever the window's frame leaves of it.
#pragma once

#include <QWidget>

#include <array>

#include "window/window_operations.h"

class QLabel;

namespace vexa {

class StatusBar final : public QWidget {
 public:
  // Width of the first part; the second takes the rest.
  static constexpr int kFirstPartWidth = 400;
  static constexpr int kHeight = 20;

  // Docks itself to the bottom of `window` and follows its size.
  explicit StatusBar(QWidget& window);

  void SetText(StatusPart part, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Dock();

  QWidget& window_;
  std::array<QLabel*, 2> parts_{};
};

}  // namespace vexa
