// travoxa-screenshot OUT.png [--after-start]: shows the main window as a geocacher
// sees it right after clicking a downloaded GPX file (route-planner folder and
// download folder chosen, "GPX-Datei" set, the address book prepared), or with
// --after-start after pressing "Start umwandeln" and closing the final message,
// and saves a picture of it. The address book is made from the build's templates;
// everything it shows lives in a temporary folder. Used by scripts/screenshot.sh.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>

#include "application.h"
#include "form1.h"
#include "window_core.h"

namespace {

void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray Waypoint(const char* code, const char* name, const char* lat, const char* lon) {
  return QByteArray("  <wpt lat=\"") + lat + "\" lon=\"" + lon +
         "\">\r\n    <time>2008-06-15T00:00:00Z</time>\r\n" + "    <name>" + code +
         "</name>\r\n    <desc>" + name + "</desc>\r\n" +
         "    <url>http://www.geocaching.com/seek/cache_details.aspx?wp=" + code + "</url>\r\n" +
         "    <urlname>" + name + "</urlname>\r\n    <type>Geocache|Traditional Cache</type>\r\n" +
         "  </wpt>\r\n";
}

void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool afterStart = argc == 3 && QByteArray(argv[2]) == "--after-start";
  if (argc != 2 && !afterStart) {
    std::fprintf(stderr, "usage: travoxa-screenshot OUT.png [--after-start]\n");
    return 2;
  }
  QTemporaryDir dir;
  const QString home = dir.filePath("Geocacher");
  qputenv("HOME", QFile::encodeName(home));
  TApplication app(argc, argv);
  QApplication::setOrganizationName("travoxa-screenshot");

  const QString planner = home + "/Routenplaner/prog.mov";
  const QString downloads = home + "/Downloads";
  QDir().mkpath(planner);
  const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx version=\"1.0\">\r\n" +
                         Waypoint("GC1A2B3", "Am Teich", "52.5", "13.25") +
                         Waypoint("GC2B3C4", "Alte M\xFChle", "52.51", "13.3") +
                         Waypoint("GC3C4D5", "Waldrand", "52.52", "13.31") + "</gpx>\r\n";
  Write(downloads + "/Berlin-Nord.gpx", gpx);
  Write(downloads + "/Harz.gpx", gpx);
  Write(downloads + "/GC-Liste.db", "GC1A2B3 \"Am Teich\"\r\n");
  QDir().mkpath(home + "/Dokumente");

  WindowCore made = NewWindowCore(std::filesystem::path(TRAVOXA_TEMPLATES_DIR));
  TForm1 form(std::move(made.core));
  form.SetDatabases(made.EDB1, made.EDB2);
  form.show();
  Settle(300);
  form.SelectPlannerFolder(planner);
  form.SelectSourceFolder(downloads);
  form.RadioButton2->click();
  Settle(1500);
  form.SelectPlannerFolder(planner);
  form.SelectSourceFolder(downloads);
  QListWidgetItem* item =
      form.ShellListView1->findItems("Berlin-Nord.gpx", Qt::MatchExactly).value(0);
  if (item == nullptr) {
    std::fprintf(stderr, "travoxa-screenshot: the file list does not show Berlin-Nord.gpx\n");
    return 1;
  }
  form.ShellListView1->setCurrentItem(item);
  form.ShellListView1Click();
  if (afterStart) {
    // The conversion ends with a message box; close it once it is up.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        std::printf("travoxa-screenshot: message \"%s\"\n", qPrintable(box->text()));
        box->close();
      }
    });
    closer.start(200);
    form.Button1->click();
  }
  Settle(500);
  if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "travoxa-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
