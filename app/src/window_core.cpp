/*
 * Makes the window's core: with TRAVOXA_WINDOW_CORE_CONVERTS set, the converter core and its two
 * database components; otherwise a folder-preparing core, with EDB1 and EDB2 left null.
 */
#include "window_core.h"

#include <QCoreApplication>
#include <QFile>

#if TRAVOXA_WINDOW_CORE_CONVERTS
#include "appcore/converter_core.h"
#endif

WindowCore NewWindowCore(const std::filesystem::path& template_root) {
  WindowCore made;
#if TRAVOXA_WINDOW_CORE_CONVERTS
  auto core = std::make_unique<appcore::ConverterCore>(template_root);
  made.EDB1 = &core->EDB1();
  made.EDB2 = &core->EDB2();
  made.core = std::move(core);
#else
  // Without the converter the window gets no databases, so SetDatabases receives two nulls.
  made.core = std::make_unique<appcore::FolderPreparingCore>(template_root);
#endif
  return made;
}

std::filesystem::path ProgramTemplateRoot() {
  const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
  return appcore::FindTemplateRoot(std::filesystem::path(folder.toStdString()));
}
