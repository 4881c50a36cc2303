// travoxa: the window of the converter. Start-up sets the title "travoxa", creates
// the main window and the (never shown) second window and runs the event loop until
// the main window closes. A file named on the command line (a file manager's "Open
// with") is opened as a click on it in the file list would.
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include "application.h"
#include "form1.h"
#include "form2.h"
#include "window_core.h"

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Legt eine heruntergeladene Geocache-Liste (GPX, ZIP mit GPX oder *.db) als Adressbuch des "
      "Routenplaners an.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      "Datei", "Die Datei, die geöffnet wird (GPX, ZIP mit GPX oder *.db).", "[Datei]");
  parser.process(app);

  WindowCore made = NewWindowCore(ProgramTemplateRoot());
  TForm1 Form1(std::move(made.core));
  Form1.SetDatabases(made.EDB1, made.EDB2);
  TForm2 Form2;
  Form1.show();
  const QStringList files = parser.positionalArguments();
  QTimer waiting;
  QElapsedTimer since;
  if (!files.isEmpty()) {
    // Once the window is on the screen, so that it is drawn before a long load
    // and any question has its window (waiting at most a few seconds for that).
    const QString file = files.front();
    since.start();
    QObject::connect(&waiting, &QTimer::timeout, &Form1, [&Form1, &since, &waiting, file, files] {
      const QWindow* window = Form1.windowHandle();
      if (window != nullptr && !window->isExposed() && since.elapsed() < 3000) return;
      waiting.stop();
      if (files.size() > 1) {
        // One book per conversion: the others are chosen one after the other.
        QMessageBox::information(
            &Form1, QApplication::applicationName(),
            QStringLiteral("travoxa wandelt eine Datei nach der anderen um. Geöffnet wird „%1“; "
                           "die %2 anderen Dateien bitte danach einzeln wählen (Strg+O oder "
                           "rechts in der Liste).")
                .arg(QFileInfo(file).fileName())
                .arg(files.size() - 1));
      }
      Form1.OpenFile(file);
    });
    waiting.start(20);
  }
  return app.exec();
}
