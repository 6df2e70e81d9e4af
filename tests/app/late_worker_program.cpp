// A program run by the exit test: the real window, and workers that outlive
// the exit's grace period. Each worker has made a call on the window from its
// own thread before the window closes, and makes more once `main` has
// returned, while the process ends around it. Exits 0 unless that goes wrong.
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/gui_thread_window.h"
#include "app/program.h"
#include "tests/app/window_driver.h"
#include "worker/worker_thread.h"

namespace {

constexpr int kLateWorkers = 8;

// Holds the workers until the process is ending.
class ExitGate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void WaitUntilOpen() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Never destroyed, as workers count on it until their very end.
ExitGate& Gate() {
  static auto* const gate = new ExitGate;
  return *gate;
}

// Opens the gate once the process runs its exit handlers, while the window
// toolkit's statics are being destroyed around the workers.
struct OpenGateAtExit {
  ~OpenGateAtExit() { Gate().Open(); }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static OpenGateAtExit openGate;
  Gate();
  QApplication application(argc, argv);
  return vexa::RunMainWindow(
      application, {"http://www.vexa.example", "http://img.vexa.example/", "/nonexistent"},
      [&](vexa::MainWindow& window) {
        // Operations of their own on the window, which stop as the window's
        // own do before it goes.
        auto operations = std::make_shared<vexa::GuiThreadWindow>(&window);
        QObject::connect(&application, &QCoreApplication::aboutToQuit,
                         [operations] { operations->Stop(); });
        auto called = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < kLateWorkers; ++i) {
          vexa::StartWorkerThread([operations, called] {
            const vexa::ListingId listing = operations->ClearPictures();
            ++*called;
            Gate().WaitUntilOpen();
            for (int call = 0; call < 100; ++call) {
              operations->ListedRows();
              operations->SetStatusText(listing, vexa::StatusPart::QueryState, "late");
            }
          });
        }
        vexa::testing_support::ProcessEventsUntil([&] { return *called == kLateWorkers; });
        QTimer::singleShot(0, &window, &QWidget::close);
      });
}
