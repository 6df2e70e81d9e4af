// An address box whose hint is its real text: every focus gain turns the text
// black and empties the box, and a focus loss turns it grey again, keeping
// whatever it holds.
#pragma once

#include <QLineEdit>

namespace vexa {

class HintLineEdit final : public QLineEdit {
 public:
  HintLineEdit(const QString& hint, QWidget* parent);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void SetTextColour(QColor colour);
};

}  // namespace vexa
