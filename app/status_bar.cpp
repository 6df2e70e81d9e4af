/*
 * Docks two sunken labels to the bottom of the parent window and redocks them on each window
 * resize, caught through an event filter.
 */
#include "app/status_bar.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace vexa {

StatusBar::StatusBar(QWidget& window) : QWidget(&window), window_(window) {
  for (QLabel*& part : parts_) {
    part = new QLabel(this);
    part->setFrameShape(QFrame::Panel);
    part->setFrameShadow(QFrame::Sunken);
  }
  Dock();
  window_.installEventFilter(this);
}

void StatusBar::SetText(StatusPart part, const QString& text) {
  parts_[static_cast<std::size_t>(part)]->setText(text);
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Resize) {
    Dock();
  }
  // False lets the window handle its resize too.
  return false;
}

void StatusBar::Dock() {
  const int width = window_.width();
  setGeometry(0, window_.height() - kHeight, width, kHeight);
  // Clamped so a 300-wide window gives the parts 300 and 0, never a negative width.
  const int firstWidth = std::min(kFirstPartWidth, width);
  parts_[0]->setGeometry(0, 0, firstWidth, kHeight);
  parts_[1]->setGeometry(firstWidth, 0, width - firstWidth, kHeight);
}

}  // namespace vexa
