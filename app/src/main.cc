// travoxa: the window of the converter. Start-up sets the title "travoxa", creates
// the main window and the (never shown) second window and runs the event loop until
// the main window closes. A file named on the command line (a file manager's "Open
// with") is opened as a click on it in the file list would.
#include <QCommandLineParser>
#include <QTimer>

#include "application.h"
#include "form1.h"
#include "form2.h"
#include "window_core.h"

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Legt eine heruntergeladene Geocache-Liste (GPX oder *.db) als Adressbuch des "
      "Routenplaners an.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument("datei", "Die Datei, die geöffnet wird (GPX oder *.db).", "[datei]");
  parser.process(app);

  WindowCore made = NewWindowCore(ProgramTemplateRoot());
  TForm1 Form1(std::move(made.core));
  Form1.SetDatabases(made.EDB1, made.EDB2);
  TForm2 Form2;
  Form1.show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty()) {
    // Once the window is up, so that any question it asks has its window.
    const QString file = files.front();
    QTimer::singleShot(0, &Form1, [&Form1, file] { Form1.OpenFile(file); });
  }
  return app.exec();
}
