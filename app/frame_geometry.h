// Keeps a top-level window's whole frame, title bar and borders included, at
// a fixed size, opening at a fixed place, whatever frame the desktop gives it.
#pragma once

#include <QRect>

class QWidget;

namespace vexa {

// Gives `window` the size and position of `frame` now, and from then on
// corrects its client area whenever the frame around it is learnt: a window
// manager reports the frame only after it has framed the shown window, and
// may report another one later. Without a frame the client area fills
// `frame`. The user may still move the window; a new frame puts it back at
// the corner of `frame`.
void KeepFrameGeometry(QWidget& window, QRect frame);

}  // namespace vexa
