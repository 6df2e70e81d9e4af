// A program run by the exit test: the real window with 20 album queries and
// then 500 downloads started against the server whose origin is argv[1],
// closed when the test writes a line to its standard input. argv[2] is its
// program directory.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/gui_thread_window.h"
#include "app/program.h"
#include "http/http_client.h"
#include "tests/app/window_driver.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  vexa::InitHttpClient();
  const std::string origin = argv[1];
  QSocketNotifier closeRequest(STDIN_FILENO, QSocketNotifier::Read);
  return vexa::RunMainWindow(
      application, {"http://www.vexa.example", origin + "/pictures/", argv[2]},
      [&](vexa::MainWindow& window) {
        using vexa::testing_support::Find;
        for (int q = 1; q <= 20; ++q) {
          Find<QLineEdit>(window, "编辑框1")->setText(
              QString::fromStdString(origin + "/works/" + std::to_string(q)));
          Find<QPushButton>(window, "查询相册")->click();
        }
        // Once every query has cleared the list, the rows to download go in,
        // so that no clear takes them away from the workers.
        const QAbstractItemModel* list = Find<QTreeView>(window, "超级列表框3")->model();
        QObject::connect(list, &QAbstractItemModel::modelReset, &window, [&window, origin] {
          static int clears = 0;
          if (++clears != 20) {
            return;
          }
          std::vector<vexa::PictureRow> rows;
          for (int i = 1; i <= 500; ++i) {
            rows.push_back(
                {"t" + std::to_string(i), origin + "/pictures/" + std::to_string(i), "1", "1"});
          }
          window.Operations().AppendPictures(window.Listing(), std::move(rows));
          Find<QPushButton>(window, "下载图片")->click();
        });
        QObject::connect(&closeRequest, &QSocketNotifier::activated, &window, &QWidget::close);
      });
}
