// travoxa: the window of the converter. Start-up creates the main window and the
// (never shown) second window and runs the event loop until the main window closes.
#include <QApplication>
#include <QFile>

#include "appcore/main_window_core.h"
#include "form1.h"
#include "form2.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("travoxa");
  QApplication::setOrganizationName("travoxa");

  const QByteArray programFolder = QFile::encodeName(QCoreApplication::applicationDirPath());
  auto core = std::make_unique<appcore::FolderPreparingCore>(
      appcore::FindTemplateRoot(std::filesystem::path(programFolder.toStdString())));

  TForm1 Form1(std::move(core));
  TForm2 Form2;
  Form1.show();
  return app.exec();
}
