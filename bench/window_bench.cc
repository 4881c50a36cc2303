// travoxa-window-bench FILE.gpx PLANNER_DIR: drives the main window as a user does
// (on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise): chooses
// PLANNER_DIR and the file's folder, clicks the file, presses "Start umwandeln" and
// answers the final message. Prints the seconds the click and the conversion took
// and the final message, to compare with `travoxa-cli convert --planner`.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>

#include "application.h"
#include "form1.h"
#include "window_core.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: travoxa-window-bench FILE.gpx PLANNER_DIR\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  QApplication::setOrganizationName("travoxa-bench");
  const QFileInfo source(QString::fromLocal8Bit(argv[1]));
  const QString planner = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();

  WindowCore made = NewWindowCore(std::filesystem::path(TRAVOXA_TEMPLATES_DIR));
  TForm1 form(std::move(made.core));
  form.SetDatabases(made.EDB1, made.EDB2);
  form.show();
  form.SelectPlannerFolder(planner);
  form.SelectSourceFolder(source.absolutePath());
  form.RadioButton2->click();
  QListWidgetItem* item =
      form.ShellListView1->findItems(source.fileName(), Qt::MatchExactly).value(0);
  if (item == nullptr) {
    std::fprintf(stderr, "travoxa-window-bench: the file list does not show %s\n", argv[1]);
    return 1;
  }

  // Every message box is answered at once; the last one's text is reported.
  QString message;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&message] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      message = box->text();
      box->accept();
    }
  });
  answer.start(1);

  QElapsedTimer timer;
  timer.start();
  form.ShellListView1->setCurrentItem(item);
  form.ShellListView1Click();
  const double click = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (!form.Button1->isEnabled()) {
    std::fprintf(stderr, "travoxa-window-bench: the click failed: %s\n", qPrintable(message));
    return 1;
  }
  timer.restart();
  form.Button1->click();
  // The conversion runs in the window's worker thread; it ends with its message.
  QEventLoop finished;
  QObject::connect(&form, &TForm1::ConversionFinished, &finished, &QEventLoop::quit);
  if (form.Converting()) finished.exec();
  const double start = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf("click %.2f s, Start umwandeln %.2f s: %s\n", click, start, qPrintable(message));
  return 0;
}
