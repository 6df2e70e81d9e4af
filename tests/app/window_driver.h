// Driving the real main window from a test, on the window's thread.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "app/gui_thread_window.h"
#include "app/main_window.h"
#include "worker/worker_thread.h"

// A rectangle as a failing test shows it.
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.x() << ", " << rect.y() << " " << rect.width() << " × " << rect.height();
}

namespace vexa::testing_support {

// Runs the window's events until `done` holds, looking again after every
// event and every few milliseconds. A `deadline` only guards a test against
// hanging on a fault. Whether `done` holds.
inline bool ProcessEventsUntil(const std::function<bool()>& done,
                               QDeadlineTimer deadline = QDeadlineTimer::Forever) {
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs the window's events until every worker thread has ended and all
// they asked of `window` has been carried out; whether they have, by the
// `deadline` that guards against a fault.
inline bool ProcessEventsUntilWorkersEnd(MainWindow& window,
                                         QDeadlineTimer deadline = QDeadlineTimer::Forever) {
  return ProcessEventsUntil(
      [&] {
        return WaitForWorkerThreads(std::chrono::milliseconds(0)) && window.Operations().Settled();
      },
      deadline);
}

template <typename Control>
Control* Find(const QWidget& window, const char* name) {
  return window.findChild<Control*>(QString::fromUtf8(name));
}

// The status bar's parts, left to right.
inline QList<QLabel*> StatusParts(const QWidget& window) {
  QList<QLabel*> parts = Find<QWidget>(window, "状态条1")->findChildren<QLabel*>();
  std::sort(parts.begin(), parts.end(),
            [](QLabel* a, QLabel* b) { return a->geometry().x() < b->geometry().x(); });
  return parts;
}

// A cell of the picture list as the window shows it.
inline std::string ShownCell(const QWidget& window, int row, int column) {
  const QAbstractItemModel* model = Find<QTreeView>(window, "超级列表框3")->model();
  return model->data(model->index(row, column)).toString().toStdString();
}

inline int ShownRows(const QWidget& window) {
  return Find<QTreeView>(window, "超级列表框3")->model()->rowCount();
}

}  // namespace vexa::testing_support
