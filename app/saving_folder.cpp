#include "app/saving_folder.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <system_error>

namespace vexa {

std::filesystem::path SavingFolder(const std::filesystem::path& programDirectory,
                                   const std::filesystem::path& installedBinDirectory) {
  // Compared as files, since /bin may lead to /usr/bin and a program may be
  // started through either.
  std::error_code error;
  if (!std::filesystem::equivalent(programDirectory, installedBinDirectory, error)) {
    return programDirectory;
  }
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return std::filesystem::path(QFile::encodeName(pictures).toStdString()) /
         std::filesystem::path(QFile::encodeName(QString::fromUtf8(kInstalledSavingFolderName))
                                   .toStdString());
}

}  // namespace vexa
