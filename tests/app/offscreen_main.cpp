// Test entry for the window tests: a Qt application on the offscreen
// platform, so the real window runs without a display.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "http/http_client.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  vexa::InitHttpClient();
  return RUN_ALL_TESTS();
}
