#include "app/hint_line_edit.h"

#include <QFocusEvent>
#include <QPalette>

namespace vexa {
namespace {

const QColor kHintGrey(0x80, 0x80, 0x80);
const QColor kTypingBlack(0, 0, 0);

}  // namespace

HintLineEdit::HintLineEdit(const QString& hint, QWidget* parent) : QLineEdit(hint, parent) {
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  setPalette(colours);
  SetTextColour(kHintGrey);
  setCursorPosition(0);
}

void HintLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Coming back from the box's own context menu is no new focus gain: the
  // menu is part of the box.
  if (event->reason() != Qt::PopupFocusReason) {
    SetTextColour(kTypingBlack);
    clear();
  }
}

void HintLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) {
    SetTextColour(kHintGrey);
  }
}

void HintLineEdit::SetTextColour(QColor colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Text, colour);
  setPalette(colours);
}

}  // namespace vexa
