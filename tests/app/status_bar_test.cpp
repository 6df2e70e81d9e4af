#include "app/status_bar.h"

#include <QLabel>

#include <gtest/gtest.h>

#include "tests/app/window_driver.h"

namespace vexa {
namespace {

using namespace testing_support;

struct ClientCase {
  const char* name;
  QSize client;
  QRect bar;
  int secondPartWidth;
};

// The bar lies along the bottom edge of whatever client area the window's
// frame leaves, across its whole width; the first part keeps its width.
TEST(StatusBarTest, LiesAlongTheBottomOfTheClientAreaAsItChanges) {
  const ClientCase cases[] = {
      {"the whole window, without a frame", {602, 413}, {0, 393, 602, 20}, 202},
      {"what a title bar and borders leave", {600, 392}, {0, 372, 600, 20}, 200},
      {"exactly the first part's width", {400, 300}, {0, 280, 400, 20}, 0},
      {"narrower than the first part", {300, 100}, {0, 80, 300, 20}, 0},
  };
  // A shown host, so that the client area hears of its sizes at once.
  QWidget host;
  host.resize(700, 500);
  QWidget client(&host);
  client.resize(602, 413);
  StatusBar bar(client);
  host.show();
  for (const ClientCase& size : cases) {
    SCOPED_TRACE(size.name);
    client.resize(size.client);
    EXPECT_EQ(bar.geometry(), size.bar);
    const QList<QLabel*> parts = bar.findChildren<QLabel*>();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0]->geometry(), QRect(0, 0, std::min(400, size.client.width()), 20));
    EXPECT_EQ(parts[1]->geometry(),
              QRect(parts[0]->geometry().right() + 1, 0, size.secondPartWidth, 20));
  }
}

TEST(StatusBarTest, EachPartShowsItsOwnText) {
  QWidget client;
  client.resize(602, 413);
  StatusBar bar(client);
  bar.SetText(StatusPart::QueryState, QString::fromUtf8("相册正常查询"));
  bar.SetText(StatusPart::ResultCount, QString::fromUtf8("查询结果：共找到3张图片"));
  const QList<QLabel*> parts = bar.findChildren<QLabel*>();
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0]->text().toStdString(), "相册正常查询");
  EXPECT_EQ(parts[1]->text().toStdString(), "查询结果：共找到3张图片");
}

}  // namespace
}  // namespace vexa
