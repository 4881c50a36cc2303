#include "window_core.h"

#include <QCoreApplication>
#include <QFile>

WindowCore NewWindowCore(const std::filesystem::path& template_root) {
  WindowCore made;
  made.core = std::make_unique<appcore::FolderPreparingCore>(template_root);
  return made;
}

std::filesystem::path ProgramTemplateRoot() {
  const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
  return appcore::FindTemplateRoot(std::filesystem::path(folder.toStdString()));
}
