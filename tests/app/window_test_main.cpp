// Test entry for the window tests: a Qt application on the platform that the
// build names (VEXA_QT_PLATFORM), so that a test runs the real window where it
// was meant to: offscreen without a display, or on X with a window manager.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "http/http_client.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", VEXA_QT_PLATFORM, 1);
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  vexa::InitHttpClient();
  return RUN_ALL_TESTS();
}
