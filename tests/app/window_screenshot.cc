// travoxa-screenshot OUT.png [--result] [--whole-screen]: shows the main window as a
// geocacher sees it right after clicking a downloaded GPX file (route-planner folder
// and download folder chosen, "GPX-Datei" set, the address book prepared), or with
// --result after pressing "Start umwandeln", with the result message on top, and
// saves a picture of the window (and the message), or of the whole screen with
// --whole-screen. The address book is made from the build's templates; everything
// it shows lives in a temporary folder. Used by scripts/screenshot.sh on a virtual
// X server.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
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

// The screen's picture of the area `logical` (in the screen's logical pixels).
QPixmap GrabScreen(const QRect& logical) {
  QScreen* screen = QApplication::primaryScreen();
  const QPixmap whole = screen->grabWindow(0);
  const qreal ratio = whole.width() / static_cast<qreal>(screen->geometry().width());
  const QRect device(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                     QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
  return whole.copy(device);
}

}  // namespace

int main(int argc, char* argv[]) {
  bool result = false;
  bool wholeScreen = false;
  for (int i = 2; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--result") {
      result = true;
    } else if (arg == "--whole-screen") {
      wholeScreen = true;
    } else {
      argc = 0;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: travoxa-screenshot OUT.png [--result] [--whole-screen]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir dir;
  // A home folder of its own: TRAVOXA_SCREENSHOT_HOME (the script gives one
  // that looks like a user's), or one in the temporary folder.
  const QString given = qEnvironmentVariable("TRAVOXA_SCREENSHOT_HOME");
  const QString home = given.isEmpty() ? dir.filePath("Geocacher") : given;
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
  TApplication app(argc, argv);
  QApplication::setOrganizationName("travoxa-screenshot");

  // The route planner under Wine, with an address book made before: the
  // window finds it on its first start.
  const QString planner = home + "/.wine/drive_c/Program Files (x86)/Routenplaner/prog.mov";
  const QString downloads = home + "/Downloads";
  QDir().mkpath(planner + "/Harz.adr");
  const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx version=\"1.0\">\r\n" +
                         Waypoint("GC1A2B3", "Am Teich", "52.5", "13.25") +
                         Waypoint("GC2B3C4", "Alte M\xC3\xBChle", "52.51", "13.3") +
                         Waypoint("GC3C4D5", "Waldrand", "52.52", "13.31") + "</gpx>\r\n";
  Write(downloads + "/Berlin-Nord.gpx", gpx);
  Write(downloads + "/Harz.gpx", gpx);
  Write(downloads + "/GC-Liste.db", "GC1A2B3 \"Am Teich\"\r\n");
  QDir().mkpath(home + "/Dokumente");

  WindowCore made = NewWindowCore(std::filesystem::path(TRAVOXA_TEMPLATES_DIR));
  TForm1 form(std::move(made.core));
  form.SetDatabases(made.EDB1, made.EDB2);
  form.SetPlannerSearchPlaces(home, dir.filePath("root"));
  form.move(0, 0);
  form.show();
  QElapsedTimer searching;
  searching.start();
  while ((form.SearchingPlanner() || form.PlannerFolder().isEmpty()) && searching.elapsed() < 5000)
    Settle(50);
  if (form.PlannerFolder() != planner) {
    std::fprintf(stderr, "travoxa-screenshot: the window did not find %s\n", qPrintable(planner));
    return 1;
  }
  form.SelectSourceFolder(downloads);
  form.RadioButton2->click();
  Settle(1500);
  form.SelectSourceFolder(downloads);
  QListWidgetItem* item =
      form.ShellListView1->findItems("Berlin-Nord.gpx", Qt::MatchExactly).value(0);
  if (item == nullptr) {
    std::fprintf(stderr, "travoxa-screenshot: the file list does not show Berlin-Nord.gpx\n");
    return 1;
  }
  form.ShellListView1->setCurrentItem(item);
  form.ShellListView1Click();
  Settle(500);

  QPixmap picture;
  if (result) {
    // The conversion ends with the result message: take the picture while it
    // is up, then close it.
    QTimer taker;
    QObject::connect(&taker, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || !picture.isNull()) return;
      Settle(500);
      std::printf("travoxa-screenshot: message \"%s\"\n", qPrintable(box->text()));
      const QRect area = wholeScreen ? QApplication::primaryScreen()->geometry()
                                     : form.frameGeometry().united(box->frameGeometry());
      picture = GrabScreen(area);
      box->close();
    });
    taker.start(100);
    QEventLoop finished;
    QObject::connect(&form, &TForm1::ConversionFinished, &finished, &QEventLoop::quit);
    form.Button1->click();
    if (form.Converting()) finished.exec();
  } else {
    picture = wholeScreen ? GrabScreen(QApplication::primaryScreen()->geometry()) : form.grab();
  }
  if (picture.isNull() || !picture.save(out)) {
    std::fprintf(stderr, "travoxa-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
