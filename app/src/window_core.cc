/*
 * Makes the converter core with its two database components exposed, and finds the templates from
 * the running program's folder.
 */
#include "window_core.h"

#include <QCoreApplication>
#include <QFile>

#include "appcore/converter_core.h"

WindowCore NewWindowCore(const std::filesystem::path& template_root) {
  auto core = std::make_unique<appcore::ConverterCore>(template_root);
  WindowCore made;
  // Taken before the move; moving the unique_ptr leaves the components where they are.
  made.EDB1 = &core->EDB1();
  made.EDB2 = &core->EDB2();
  made.core = std::move(core);
  return made;
}

std::filesystem::path ProgramTemplateRoot() {
  const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
  return appcore::FindTemplateRoot(std::filesystem::path(folder.toStdString()));
}
