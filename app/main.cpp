#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/program.h"
#include "app/saving_folder.h"
#include "download/file_system.h"
#include "gallery/site_addresses.h"
#include "http/certificate_trust.h"
#include "http/http_client.h"
#include "window/download_folder_name.h"

namespace {

// On Linux a window needs an X or Wayland display, or a Qt platform chosen
// by hand; without one Qt would end the program with a terse abort.
bool CanShowWindow() {
#ifdef __linux__
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
         std::getenv("QT_QPA_PLATFORM") != nullptr;
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (!CanShowWindow()) {
    std::fprintf(stderr,
                 "Vexa图片下载 needs a display to open its window, and none is set (DISPLAY is "
                 "empty).\nRun it from a desktop session, or under a virtual display:\n"
                 "  xvfb-run -a %s\n",
                 argv[0]);
    return 1;
  }
  vexa::RaiseOpenFileLimit();
  QApplication application(argc, argv);
  vexa::InitHttpClient();
  const vexa::TrustChoice trust = vexa::TrustFromProcessEnvironment();
  vexa::SetHttpTrust(trust.trust);
  for (const std::string& note : trust.notes) {
    std::fprintf(stderr, "vexa: %s\n", note.c_str());
  }
  const std::filesystem::path savingFolder = vexa::SavingFolder(
      QFile::encodeName(QApplication::applicationDirPath()).toStdString(),
      VEXA_INSTALLED_BIN_DIRECTORY);
  // A download makes only its own folder, within this one.
  std::error_code notMade;
  std::filesystem::create_directories(savingFolder, notMade);
  std::atexit(vexa::ReleaseDownloadFolderName);
  return vexa::RunMainWindow(application,
                             {vexa::Text(vexa::PageHost), vexa::Text(vexa::PictureBaseAddress), savingFolder});
}
