// The main window driven as a user drives it, on Qt's offscreen platform: choose
// the folders, switch the source kind, load a file by mouse, keyboard, argument,
// drop or "Öffnen…", answer the questions, press "Start umwandeln", and read every
// message box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "appcore/address_book.h"
#include "appcore/converter_core.h"
#include "application.h"
#include "convert/driver.h"
#include "edb/edb.h"
#include "edb_list_view.h"
#include "form1.h"
#include "form2.h"
#include "jet/check.h"
#include "messages.h"
#include "window_core.h"
#include "zip_writer.h"

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray Lines(int count) {
  QByteArray text;
  for (int i = 1; i <= count; ++i) text += "Line" + QByteArray::number(i) + "\r\n";
  return text;
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Listed(const TForm1& form) {
  QStringList names;
  for (int i = 0; i < form.ShellListView1->count(); ++i)
    names << form.ShellListView1->item(i)->text();
  return names;
}

QString BuildTemplates() { return QString::fromLocal8Bit(TRAVOXA_TEMPLATES_DIR); }

bool HaveBuildTemplates() {
  return QFileInfo(BuildTemplates() + "/travoxa.adr/GEO00001.mdb").isFile();
}

// A G-dialect GPX file of `count` waypoints; `host` is the host of every
// waypoint's link (which decides the dialect letter), `path` the link's path
// in front of the waypoint's code.
QByteArray Gpx(int count, const QByteArray& host = "www.geocaching.com",
               const QByteArray& path = "/seek/cache_details.aspx?wp=") {
  QByteArray gpx =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx version=\"1.0\">\r\n"
      "<time>2024-05-01T00:00:00Z</time>\r\n";
  for (int i = 0; i < count; ++i) {
    const QByteArray code = "GC" + QByteArray::number(0x1000 + i, 16).toUpper();
    const QByteArray lat = QByteArray::number(52.0 + (i % 1000) * 0.001, 'f', 3);
    gpx += "<wpt lat=\"" + lat +
           "\" lon=\"13.25\">\r\n<time>2008-06-15T00:00:00Z</time>\r\n<name>" + code +
           "</name>\r\n<desc>Cache " + QByteArray::number(i) + "</desc>\r\n<url>http://" + host +
           path + code + "</url>\r\n<urlname>Cache " + QByteArray::number(i) +
           "</urlname>\r\n<type>Geocache|Traditional Cache</type>\r\n</wpt>\r\n";
  }
  return gpx + "</gpx>\r\n";
}

// Rows of one table as mdb-export prints them (header first); empty when it fails.
QStringList Exported(const QString& mdb, const QString& table) {
  QProcess exporter;
  exporter.start("mdb-export", {mdb, table});
  if (!exporter.waitForFinished(30000) || exporter.exitCode() != 0) return {};
  return QString::fromUtf8(exporter.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Answers every message box as it comes up: records it and presses the button
// named next in `answers` (OK, or the escape button, when none is named).
class BoxAnswerer : public QObject {
 public:
  explicit BoxAnswerer(QStringList answers = {}) : answers_(std::move(answers)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      icon = box->icon();
      text = box->text();
      informative = box->informativeText();
      texts << text + (informative.isEmpty() ? QString() : "\n" + informative);
      buttons.clear();
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      hadOk = box->button(QMessageBox::Ok) != nullptr;
      ++answered;
      if (!answers_.isEmpty()) {
        const QString wanted = answers_.takeFirst();
        for (QAbstractButton* button : box->buttons()) {
          if (button->text() == wanted) {
            button->click();
            return;
          }
        }
        qWarning("no button \"%s\" in the box \"%s\"", qPrintable(wanted), qPrintable(text));
      }
      if (box->button(QMessageBox::Ok)) {
        box->button(QMessageBox::Ok)->click();
      } else {
        box->reject();
      }
    });
    timer_.start(5);
  }

  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  QString informative;
  QStringList texts;  // every box so far: its text and informative text
  QStringList buttons;
  bool hadOk = false;
  int answered = 0;

 private:
  QStringList answers_;
  QTimer timer_;
};

// A core whose conversion only reports success, so that the window's end of a
// conversion can be seen without the engine's rows; it counts the clicks it gets.
class FinishingCore : public appcore::ConverterCore {
 public:
  using ConverterCore::ConverterCore;
  int clicks = 0;
  int conversions = 0;
  std::string throwText;              // when set, the conversion fails with this error
  std::atomic<bool>* hold = nullptr;  // when set, the conversion waits until it is true

  appcore::Outcome Click(const std::filesystem::path& file, appcore::SourceKind kind,
                         const std::filesystem::path& planner_folder) override {
    ++clicks;
    return ConverterCore::Click(file, kind, planner_folder);
  }

  appcore::Outcome Start(appcore::SourceKind) override {
    SetStartEnabled(false);
    ++conversions;
    SetProgressRange(0, 4);
    SetProgress(2);
    while (hold != nullptr && !hold->load()) QThread::msleep(5);
    if (!throwText.empty()) throw std::runtime_error(throwText);
    SetProgress(0);
    DiscardStaging();
    return appcore::Outcome::Information(std::string(travoxa::kSuccessMessage));
  }
};

// The KEYTAB.INI of the book prepared in `planner` (in its hidden staging
// folder); empty when none is prepared there.
QByteArray StagedKeytab(const QString& planner) {
  for (const QFileInfo& entry :
       QDir(planner).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (appcore::IsStagingLeftover(entry.fileName().toStdString()))
      return ReadBytes(entry.filePath() + "/KEYTAB.INI");
  }
  return {};
}

// Whether the book `name` is prepared in `planner`.
bool Prepared(const QString& planner, const QString& name) {
  return StagedKeytab(planner).contains("\r\nVisibleName=" + name.toUtf8() + "\r\n");
}

// Records the URLs that the window asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

// Passes the core's calls on to the window, and holds the conversion (on its
// worker thread) once the bar has moved, until a cancel is asked for: the
// tests that cancel a long conversion then find it running however fast the
// machine converts. It outlives the window (the fixture drops it after the
// test), which takes its core with it.
class HoldUntilCancelled : public appcore::CoreObserver {
 public:
  explicit HoldUntilCancelled(appcore::MainWindowCore& core)
      : core_(core), window_(core.observer()), window_thread_(std::this_thread::get_id()) {
    core_.SetObserver(this);
  }
  HoldUntilCancelled(const HoldUntilCancelled&) = delete;
  HoldUntilCancelled& operator=(const HoldUntilCancelled&) = delete;

  void ProgressChanged(int minimum, int maximum, int position) override {
    window_->ProgressChanged(minimum, maximum, position);
    if (std::this_thread::get_id() == window_thread_ || position <= minimum) return;
    // A minute at most, so that a fault shows as a failed test, not a hang.
    // The window passes the worker's progress on a few times a second: it is
    // told again while held, so that the bar shows where the conversion is.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int i = 1; !core_.cancel_requested() && std::chrono::steady_clock::now() < until; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (i % 50 == 0) window_->ProgressChanged(minimum, maximum, position);
    }
  }
  void PaneChanged() override { window_->PaneChanged(); }
  void StartEnabledChanged(bool enabled) override { window_->StartEnabledChanged(enabled); }
  void ReadProgress(std::uint64_t done, std::uint64_t total) override {
    window_->ReadProgress(done, total);
  }

 private:
  appcore::MainWindowCore& core_;
  appcore::CoreObserver* window_;
  std::thread::id window_thread_;
};

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void startsWithTheDesignedControls();
  void secondWindowIsNeverShown();
  void listShowsTheChosenKindAndRefreshesAtOnce();
  void clickPreparesTheAddressBookAndStartConverts();
  void enterSpaceAndDoubleClickLoadLikeAClick();
  void bothTreesReachTheWholeFileSystem();
  void fileChosenBeforeThePlannerFolderIsPreparedWhenItIsChosen();
  void folderNotNamedProgMovIsWrittenOnlyAfterAsking();
  void placesKindAndGeometryAreRemembered();
  void droppedFileLoadsLikeAClick();
  void openDialogStartsInTheDownloadFolder();
  void fileArgumentOfTheProgramLoadsTheFile();
  void framesMenuTitleAndTooltips();
  void listNeverRenamesFiles();
  void englishErrorsComeWithAGermanSentence();
  void conversionErrorEndsTheHandlerWithItsText();
  void paneShowsTheSourceInItsEncoding();
  void listingHostsComeFromTheSettings();
  void hiddenListViewsNameTheFirstSqlText();
  void addedRowsDriveTheProgressBar();
  void handlerErrorsShowTheirTextAndAbortIsSilent();
  void damagedSourcesSayWhatHappened_data();
  void damagedSourcesSayWhatHappened();
  void unknownGpxKindIsAskedFor_data();
  void unknownGpxKindIsAskedFor();
  void wrongKindChosenIsAskedForAgain();
  void kindShownByTheLinksIsNotAskedFor();
  void convertsIntoTheAddressBookEndToEnd();
  void zipFilesAreListedAndTheWaypointsChoiceIsKept();
  void conversionRunsInTheBackgroundAndCanBeCancelled();
  void closingWhileConvertingAsksFirst();
  void hiddenProgMovUnderWineIsFoundAndSelected();
  void severalProgMovFoldersAreOfferedInAList();
  void chooseFolderTakesATypedHiddenPath();
  void enterPressesTheFocusedButton();
  void fullDiskGivesOneMessageAndAFailedStatus();
  void conversionEndingDuringTheCloseQuestionLeavesNoStaleBox();
  void changingKindOrFolderForgetsTheFileOutOfSight();

 private:
  // Converts a three-cache "Harz.gpx" into the planner folder (the old book of
  // the cancel tests), then writes a long "Harz.gpx", clicks it and presses
  // Start; returns once the conversion is under way. It is then held until
  // a cancel is asked for.
  void StartLongConversionOverAnOldBook(TForm1& form);
  // The rows of the Harz book's geocaching table (after the window let go of it).
  QStringList HarzRows() const;
  void ClickListed(TForm1& form, const QString& name);
  std::unique_ptr<TForm1> NewForm();
  // A window over the real core and the build's templates.
  std::unique_ptr<TForm1> NewRealForm();
  void ChooseFolders(TForm1& form, bool gpx);

  std::unique_ptr<QTemporaryDir> dir_;
  QString home_, sources_, planner_, programs_;
  FinishingCore* core_ = nullptr;
  std::unique_ptr<HoldUntilCancelled> hold_;
};

void Form1Test::initTestCase() {
  QStandardPaths::setTestModeEnabled(true);
  QApplication::setApplicationName("travoxa");
  QApplication::setOrganizationName("travoxa-test");
}

void Form1Test::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  home_ = dir_->filePath("home");
  sources_ = home_ + "/Downloads";
  planner_ = dir_->filePath("Planer/prog.mov");
  programs_ = dir_->filePath("programm");
  QVERIFY(QDir().mkpath(planner_));
  qputenv("HOME", home_.toLocal8Bit());
  // The build's templates, with a KEYTAB.INI whose lines show where the names go.
  std::filesystem::copy(TRAVOXA_TEMPLATES_DIR, programs_.toStdString(),
                        std::filesystem::copy_options::recursive);
  // A configuration folder of the test's own.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->filePath("config"));
  for (const char* name : {"travoxa.adr", "travoxa1.adr"})
    WriteBytes(programs_ + "/" + name + "/KEYTAB.INI", Lines(25));
  const QByteArray gpx =
      "<?xml version=\"1.0\"?><gpx><wpt lat=\"52.5\" lon=\"13.25\"><name>GC1A2B3</name>"
      "<url>http://www.geocaching.com/seek/x</url></wpt></gpx>";
  for (const char* name : {"TOUR.GPX", "tour.gpx", "tour.gpx.bak", "tour"}) {
    WriteBytes(sources_ + "/" + name, gpx);
  }
  WriteBytes(sources_ + "/a.b.db", "GC1 \"Teich\"\r\n");
  QVERIFY(QDir().mkpath(sources_ + "/Ordner.gpx"));
  QSettings().clear();
}

void Form1Test::cleanup() {
  hold_.reset();
  dir_.reset();
}

std::unique_ptr<TForm1> Form1Test::NewForm() {
  auto core = std::make_unique<FinishingCore>(std::filesystem::path(programs_.toStdString()));
  core_ = core.get();
  auto form = std::make_unique<TForm1>(std::move(core));
  form->SetPlannerSearchPlaces(home_, dir_->filePath("root"));
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
  return form;
}

std::unique_ptr<TForm1> Form1Test::NewRealForm() {
  WindowCore made =
      NewWindowCore(std::filesystem::path(QFile::encodeName(BuildTemplates()).toStdString()));
  auto form = std::make_unique<TForm1>(std::move(made.core));
  form->SetPlannerSearchPlaces(home_, dir_->filePath("root"));
  form->SetDatabases(made.EDB1, made.EDB2);
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
  return form;
}

void Form1Test::ChooseFolders(TForm1& form, bool gpx) {
  form.SelectPlannerFolder(planner_);
  form.SelectSourceFolder(sources_);
  QTest::mouseClick(gpx ? form.RadioButton2 : form.RadioButton1, Qt::LeftButton);
}

void Form1Test::ClickListed(TForm1& form, const QString& name) {
  QListWidget* list = form.ShellListView1;
  const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
  QCOMPARE(items.size(), 1);
  const QRect rect = list->visualItemRect(items.front());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void Form1Test::startsWithTheDesignedControls() {
  auto form = NewForm();
  QVERIFY(form);
  QCOMPARE(form->windowTitle(), QString("travoxa"));
  QCOMPARE(form->Button1->text(), QString("Start &umwandeln"));
  QVERIFY(!form->Button1->isEnabled());
  QCOMPARE(form->CancelButton->text(), QString("Abbrechen"));
  QVERIFY(!form->CancelButton->isEnabled());
  QCOMPARE(form->RadioButton1->text(), QString("*.db-Datei"));
  QCOMPARE(form->RadioButton2->text(), QString("GPX-Datei"));
  QVERIFY(form->RadioButton1->isChecked());
  QVERIFY(!form->RadioButton2->isChecked());
  const QStringList labels = {"Hier bitte den ",
                              "Ordner prog.mov im",
                              "Routenplanerverzeichnis einstellen",
                              "Hier bitte die ",
                              "herunter geladene Datei einstellen",
                              "V 1.4"};
  QStringList shown;
  for (QLabel* label : form->findChildren<QLabel*>()) shown << label->text();
  for (const QString& label : labels) QVERIFY2(shown.contains(label), qPrintable(label));
  QVERIFY(form->RichEdit1->isReadOnly());
  QCOMPARE(form->RichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);
  QCOMPARE(form->core().filter_extension(), std::string(".db"));
  QVERIFY(form->PlannerFolder().isEmpty());
  QVERIFY2(form->Hint().contains("prog.mov"), qPrintable(form->Hint()));
  // Without a remembered folder the download tree opens at the download folder.
  QCOMPARE(form->SourceFolder(), sources_);
  QCOMPARE(Listed(*form), QStringList{"a.b.db"});
  auto* plannerModel = qobject_cast<QFileSystemModel*>(form->ShellTreeView1->model());
  QVERIFY(plannerModel);
  QCOMPARE(plannerModel->filter() & QDir::Files, QDir::Filters());
}

void Form1Test::secondWindowIsNeverShown() {
  TForm2 form2;
  QCOMPARE(form2.windowTitle(), QString("Form2"));
  QCOMPARE(form2.size(), QSize(870, 640));
  QVERIFY(form2.findChildren<QWidget*>().isEmpty());
  QVERIFY(!form2.isVisible());
}

void Form1Test::listShowsTheChosenKindAndRefreshesAtOnce() {
  auto form = NewForm();
  QVERIFY(form);
  form->SelectSourceFolder(sources_);
  QCOMPARE(form->SourceFolder(), sources_);
  QCOMPARE(Listed(*form), QStringList{"a.b.db"});

  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
  QVERIFY(form->RadioButton2->isChecked());
  QCOMPARE(Listed(*form), (QStringList{"TOUR.GPX", "tour.gpx"}));

  QTest::mouseClick(form->RadioButton1, Qt::LeftButton);
  QCOMPARE(Listed(*form), QStringList{"a.b.db"});
}

void Form1Test::clickPreparesTheAddressBookAndStartConverts() {
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  QCOMPARE(form->PlannerFolder(), planner_);
  WriteBytes(planner_ + "/tour.adr/alt.txt", "from an earlier click");

  ClickListed(*form, "tour.gpx");

  QVERIFY(form->Button1->isEnabled());
  // The new book is prepared beside the old one, which stays until Start.
  QVERIFY(QFile::exists(planner_ + "/tour.adr/alt.txt"));
  const QByteArray keytab = StagedKeytab(planner_);
  QVERIFY(keytab.contains("\r\nVisibleName=tour\r\nLongvisibleName=tour\r\nLine21\r\n"));
  QVERIFY(form->RichEdit1->toPlainText().contains("<url>http://www.geocaching.com/seek/x</url>"));
  QCOMPARE(form->ProgressBar1->value(), 0);
  QCOMPARE(form->core().dialect_letter(), std::string("g"));
  QVERIFY2(form->Hint().contains("Start umwandeln"), qPrintable(form->Hint()));

  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  BoxAnswerer answer({"Ordner prog.mov öffnen"});
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QVERIFY(!form->Button1->isEnabled());
  QTRY_COMPARE(answer.answered, 1);
  QDesktopServices::unsetUrlHandler("file");
  QCOMPARE(answer.icon, QMessageBox::Information);
  // The engine's message first, then where the caches went.
  const QStringList lines = answer.text.split('\n');
  QCOMPARE(lines.front(), QString("Umwandeln erfolgreich beendet!"));
  QVERIFY2(answer.text.contains(planner_ + "/tour.adr"), qPrintable(answer.text));
  QVERIFY(answer.hadOk);
  QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(planner_)});
  QCOMPARE(core_->conversions, 1);
  QVERIFY(!form->Button1->isEnabled());
  // The bar stays full after a finished run.
  QCOMPARE(form->ProgressBar1->value(), form->ProgressBar1->maximum());
  QVERIFY(form->ProgressBar1->text().contains("von"));

  // Disabled until the next click on a source file.
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QTest::qWait(50);
  QCOMPARE(core_->conversions, 1);
  ClickListed(*form, "TOUR.GPX");
  QVERIFY(form->Button1->isEnabled());
  QVERIFY(Prepared(planner_, "TOUR"));
}

void Form1Test::enterSpaceAndDoubleClickLoadLikeAClick() {
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  QListWidget* list = form->ShellListView1;
  list->setFocus();
  const struct {
    Qt::Key key;
    const char* file;
  } keys[] = {
      {Qt::Key_Return, "TOUR.GPX"}, {Qt::Key_Enter, "tour.gpx"}, {Qt::Key_Space, "TOUR.GPX"}};
  int clicks = 0;
  for (const auto& k : keys) {
    list->setCurrentItem(list->findItems(k.file, Qt::MatchExactly).value(0));
    QTest::keyClick(list, k.key);
    QCOMPARE(core_->clicks, ++clicks);
    QCOMPARE(form->ChosenFile(), sources_ + "/" + k.file);
    QVERIFY(form->Button1->isEnabled());
  }
  // A double click loads the file once.
  QDir(planner_).removeRecursively();
  QDir().mkpath(planner_);
  const QRect rect = list->visualItemRect(list->findItems("tour.gpx", Qt::MatchExactly).value(0));
  // As the window system delivers it: a click, then a press that is also a
  // double click, and the release.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rect.center());
  QVERIFY(Prepared(planner_, "tour"));
  QTest::qWait(QApplication::doubleClickInterval());
  QCOMPARE(core_->clicks, clicks + 1);
  QCOMPARE(form->ChosenFile(), sources_ + "/tour.gpx");
}

void Form1Test::bothTreesReachTheWholeFileSystem() {
  // A GPS device mounted outside the home folder.
  const QString device = dir_->filePath("media/GARMIN/Garmin/GPX");
  WriteBytes(device + "/Geraet.gpx", Gpx(1));
  auto form = NewForm();
  QVERIFY(form);
  for (QTreeView* tree : {form->ShellTreeView1, form->ShellTreeView2}) {
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    QVERIFY(model);
    QVERIFY(!tree->rootIndex().isValid());
    QCOMPARE(model->index(0, 0).data(QFileSystemModel::FilePathRole).toString(), QDir::rootPath());
  }
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
  form->SelectSourceFolder(device);
  QCOMPARE(Listed(*form), QStringList{"Geraet.gpx"});
  form->SelectPlannerFolder(planner_);
  ClickListed(*form, "Geraet.gpx");
  QVERIFY(form->Button1->isEnabled());
  QVERIFY(Prepared(planner_, "Geraet"));
}

void Form1Test::fileChosenBeforeThePlannerFolderIsPreparedWhenItIsChosen() {
  auto form = NewForm();
  QVERIFY(form);
  form->SelectSourceFolder(sources_);
  {
    BoxAnswerer noBox;
    ClickListed(*form, "a.b.db");
    QTest::qWait(50);
    QCOMPARE(noBox.answered, 0);
  }
  QVERIFY(!form->Button1->isEnabled());
  QVERIFY2(form->Hint().contains("prog.mov"), qPrintable(form->Hint()));
  QCOMPARE(core_->clicks, 0);
  QVERIFY(QDir(planner_).isEmpty());

  // Choosing the folder prepares the file chosen before.
  form->SelectPlannerFolder(planner_);
  QTRY_VERIFY(form->Button1->isEnabled());
  QVERIFY(Prepared(planner_, "a"));

  // Another planner folder: Start waits until the file is prepared there too.
  const QString other = dir_->filePath("Zweiter/PROG.MOV");
  QVERIFY(QDir().mkpath(other));
  form->SelectPlannerFolder(other);
  QVERIFY(!form->Button1->isEnabled());
  QTRY_VERIFY(form->Button1->isEnabled());
  QVERIFY(Prepared(other, "a"));
  QCOMPARE(core_->clicks, 2);
}

void Form1Test::folderNotNamedProgMovIsWrittenOnlyAfterAsking() {
  const QString mainFolder = dir_->filePath("Planer");
  auto form = NewForm();
  QVERIFY(form);
  form->SelectSourceFolder(sources_);
  form->SelectPlannerFolder(mainFolder);
  {
    BoxAnswerer answer({"Abbrechen"});
    ClickListed(*form, "a.b.db");
    QTRY_COMPARE(answer.answered, 1);
    QCOMPARE(answer.icon, QMessageBox::Question);
    QVERIFY2(answer.text.contains(mainFolder), qPrintable(answer.text));
    QVERIFY(answer.text.contains("prog.mov"));
    QVERIFY(answer.buttons.contains("Trotzdem hierhin schreiben"));
  }
  QCOMPARE(core_->clicks, 0);
  QVERIFY(!form->Button1->isEnabled());
  QVERIFY(!Prepared(mainFolder, "a"));
  {
    BoxAnswerer answer({"Trotzdem hierhin schreiben"});
    QTest::qWait(QApplication::doubleClickInterval());
    ClickListed(*form, "a.b.db");
    QTRY_COMPARE(answer.answered, 1);
  }
  QVERIFY(form->Button1->isEnabled());
  QVERIFY(Prepared(mainFolder, "a"));
  // Asked once per folder.
  {
    BoxAnswerer noBox;
    QTest::qWait(QApplication::doubleClickInterval());
    ClickListed(*form, "a.b.db");
    QTest::qWait(50);
    QCOMPARE(noBox.answered, 0);
    QCOMPARE(core_->clicks, 2);
  }
}

void Form1Test::placesKindAndGeometryAreRemembered() {
  const QString stick = dir_->filePath("media/STICK");
  QVERIFY(QDir().mkpath(stick));
  WriteBytes(stick + "/Harz.gpx", Gpx(1));
  QRect geometry;
  {
    auto form = NewForm();
    QVERIFY(form);
    form->SelectPlannerFolder(planner_);
    form->SelectSourceFolder(stick);
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    form->resize(700, 500);
    form->move(40, 30);
    geometry = form->geometry();
    QVERIFY(form->close());
  }
  QSettings settings;
  QCOMPARE(settings.value("Folders/Planner").toString(), planner_);
  QCOMPARE(settings.value("Folders/Source").toString(), stick);
  QCOMPARE(settings.value("Source/Kind").toString(), QString("gpx"));
  QVERIFY(settings.contains("Window/Geometry"));
  QVERIFY(settings.contains("Links/G-Host"));

  auto form = NewForm();
  QVERIFY(form);
  QCOMPARE(form->PlannerFolder(), planner_);
  QCOMPARE(form->SourceFolder(), stick);
  QVERIFY(form->RadioButton2->isChecked());
  QCOMPARE(form->core().filter_extension(), std::string(".gpx"));
  QCOMPARE(Listed(*form), QStringList{"Harz.gpx"});
  QCOMPARE(form->geometry().size(), geometry.size());
  // The trees open at the remembered folders.
  QCOMPARE(form->ShellTreeView1->currentIndex().data(QFileSystemModel::FilePathRole).toString(),
           planner_);
  // The beginning of the chosen folder's name is in view (the column may be
  // wider than the tree).
  for (QTreeView* tree : {form->ShellTreeView1, form->ShellTreeView2}) {
    QTRY_VERIFY2(
        tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()).topLeft()) &&
            tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()).bottomLeft() +
                                              QPoint(20, 0)),
        qPrintable(tree->objectName()));
  }

  // A remembered folder that is gone (the stick taken out) opens the nearest one.
  form.reset();
  QVERIFY(QDir(stick).removeRecursively());
  form = NewForm();
  QVERIFY(form);
  QCOMPARE(form->SourceFolder(), dir_->filePath("media"));
}

void Form1Test::droppedFileLoadsLikeAClick() {
  const QString elsewhere = dir_->filePath("Mitgebracht");
  WriteBytes(elsewhere + "/Eifel.gpx", Gpx(2));
  auto form = NewForm();
  QVERIFY(form);
  form->SelectPlannerFolder(planner_);
  QVERIFY(form->RadioButton1->isChecked());

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(elsewhere + "/Eifel.gpx")});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  QTRY_VERIFY(form->Button1->isEnabled());
  // The file's kind and folder are chosen, and the file selected in the list.
  QVERIFY(form->RadioButton2->isChecked());
  QCOMPARE(form->SourceFolder(), elsewhere);
  QCOMPARE(form->ShellListView1->currentItem()->text(), QString("Eifel.gpx"));
  QVERIFY(Prepared(planner_, "Eifel"));
  QVERIFY(form->windowTitle().contains("Eifel.gpx"));

  // Two files, or a file of another kind, are not taken.
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(elsewhere + "/Eifel.gpx"), QUrl::fromLocalFile(sources_)});
  QDragEnterEvent enterTwo(QPoint(20, 20), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enterTwo);
  QVERIFY(!enterTwo.isAccepted());
  WriteBytes(elsewhere + "/notiz.txt", "x");
  BoxAnswerer answer;
  form->OpenFile(elsewhere + "/notiz.txt");
  QTRY_COMPARE(answer.answered, 1);
  QVERIFY2(answer.text.contains("notiz.txt") && answer.text.contains("GPX"),
           qPrintable(answer.text));
}

void Form1Test::openDialogStartsInTheDownloadFolder() {
  auto form = NewForm();
  QVERIFY(form);
  form->SelectPlannerFolder(planner_);
  form->SelectSourceFolder(sources_);
  QString dialogFolder;
  QString cancelText;
  QTimer chooser;
  connect(&chooser, &QTimer::timeout, this, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    dialogFolder = dialog->directory().absolutePath();
    cancelText = dialog->labelText(QFileDialog::Reject);
    dialog->selectFile(sources_ + "/tour.gpx");
    static_cast<QDialog*>(dialog)->accept();
  });
  chooser.start(5);
  QVERIFY(form->OpenAction->shortcut().matches(QKeySequence(Qt::CTRL | Qt::Key_O)));
  QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
  QTRY_VERIFY(form->Button1->isEnabled());
  QCOMPARE(dialogFolder, sources_);
  // Qt's own dialogs speak German too, where Qt's translations are installed.
  if (QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
    QCOMPARE(cancelText, QString("Abbrechen"));
  QVERIFY(form->RadioButton2->isChecked());
  QCOMPARE(form->ChosenFile(), sources_ + "/tour.gpx");
  QCOMPARE(form->ShellListView1->currentItem()->text(), QString("tour.gpx"));
  QVERIFY(Prepared(planner_, "tour"));
}

void Form1Test::fileArgumentOfTheProgramLoadsTheFile() {
  const QString program = QCoreApplication::applicationDirPath() + "/../../app/travoxa";
  if (!HaveBuildTemplates() || !QFileInfo(program).isExecutable())
    QSKIP("the program or the build's templates are missing");
  // The planner folder as the program remembers it from an earlier start.
  const QString config = dir_->filePath("xdg");
  {
    QSettings settings(config + "/travoxa/travoxa.conf", QSettings::IniFormat);
    settings.setValue("Folders/Planner", planner_);
  }
  WriteBytes(sources_ + "/Argument.gpx", Gpx(2));
  QProcess travoxa;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", config);
  env.insert("HOME", home_);
  travoxa.setProcessEnvironment(env);
  travoxa.start(program, {sources_ + "/Argument.gpx"});
  QVERIFY(travoxa.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(StagedKeytab(planner_).contains("VisibleName=Argument"), 20000);
  travoxa.terminate();
  QVERIFY(travoxa.waitForFinished(10000));
  // The source kind came from the file.
  QCOMPARE(QSettings(config + "/travoxa/travoxa.conf", QSettings::IniFormat)
               .value("Source/Kind")
               .toString(),
           QString("gpx"));
}

void Form1Test::framesMenuTitleAndTooltips() {
  auto form = NewForm();
  QVERIFY(form);
  QStringList menus;
  for (QAction* action : form->MenuBar->actions()) menus << action->text();
  QCOMPARE(menus, (QStringList{"&Datei", "&Hilfe"}));
  QCOMPARE(form->OpenAction->text(), QString("&Öffnen…"));
  QCOMPARE(form->QuitAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  for (QWidget* control : std::initializer_list<QWidget*>{
           form->Button1, form->CancelButton, form->RadioButton1, form->RadioButton2,
           form->ShellTreeView1, form->ShellTreeView2, form->ShellListView1, form->RichEdit1,
           form->ProgressBar1}) {
    QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
  }
  {
    BoxAnswerer answer;
    form->AboutAction->trigger();
    QTRY_COMPARE(answer.answered, 1);
    QVERIFY2(answer.text.contains("travoxa 1.4") && answer.text.contains("Lizenz"),
             qPrintable(answer.text));
  }
  ChooseFolders(*form, true);
  ClickListed(*form, "tour.gpx");
  QCOMPARE(form->windowTitle(), QString("tour.gpx – travoxa"));
  // Ctrl+Q closes the window.
  form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
  QTRY_VERIFY(!form->isVisible());
}

void Form1Test::listNeverRenamesFiles() {
  auto form = NewForm();
  QVERIFY(form);
  form->SelectSourceFolder(sources_);
  QListWidgetItem* item = form->ShellListView1->findItems("a.b.db", Qt::MatchExactly).value(0);
  QVERIFY(item != nullptr);
  QVERIFY(!(item->flags() & Qt::ItemIsEditable));
  form->ShellListView1->setCurrentItem(item);
  form->ShellListView1->setFocus();
  QTest::keyClick(form->ShellListView1, Qt::Key_F2);
  for (QLineEdit* editor : form->ShellListView1->findChildren<QLineEdit*>())
    QVERIFY(!editor->isVisible());
  QCOMPARE(Listed(*form), QStringList{"a.b.db"});
  QVERIFY(QFile::exists(sources_ + "/a.b.db"));
  // Nor do the folder trees rename folders.
  for (QTreeView* tree : {form->ShellTreeView1, form->ShellTreeView2}) {
    QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(qobject_cast<QFileSystemModel*>(tree->model())->isReadOnly());
  }
}

void Form1Test::englishErrorsComeWithAGermanSentence() {
  WriteBytes(programs_ + "/travoxa1.adr/KEYTAB.INI", Lines(19));
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, false);
  BoxAnswerer answer;
  ClickListed(*form, "a.b.db");
  QTRY_COMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Critical);
  // A German sentence naming the cause and what to do, then the original text.
  QVERIFY2(answer.text.startsWith("Die Vorlage des Adressbuchs „" + programs_ +
                                  "/travoxa1.adr“ "
                                  "fehlt oder ist beschädigt. Bitte travoxa neu installieren."),
           qPrintable(answer.text));
  QVERIFY2(answer.text.endsWith("\n(List index out of bounds (19))"), qPrintable(answer.text));
  QVERIFY(!form->Button1->isEnabled());
  // The window stays usable.
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
  QCOMPARE(Listed(*form).size(), 2);
}

void Form1Test::conversionErrorEndsTheHandlerWithItsText() {
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, false);
  ClickListed(*form, "a.b.db");
  QVERIFY(form->Button1->isEnabled());
  core_->throwText = "'52,5\xB0' is not a valid floating point value";

  BoxAnswerer answer;
  QTest::mouseClick(form->Button1, Qt::LeftButton);

  QTRY_COMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Critical);
  QVERIFY2(answer.text.startsWith("Ein unerwarteter Fehler ist aufgetreten"),
           qPrintable(answer.text));
  QVERIFY(
      answer.text.endsWith(QString::fromUtf8("\n('52,5°' is not a valid floating point value)")));
  QVERIFY2(form->Hint().startsWith("Nicht umgewandelt: Ein unerwarteter Fehler"),
           qPrintable(form->Hint()));
  QCOMPARE(form->ProgressBar1->text(), QString("Nicht umgewandelt"));
  QVERIFY(!form->Button1->isEnabled());
  QVERIFY(!form->Converting());
  QCOMPARE(form->RichEdit1->toPlainText(), QString("GC1 \"Teich\"\n"));
  // The window is usable again.
  QVERIFY(form->ShellListView1->isEnabled());
  QTest::qWait(QApplication::doubleClickInterval());
  ClickListed(*form, "a.b.db");
  QVERIFY(form->Button1->isEnabled());
}

void Form1Test::paneShowsTheSourceInItsEncoding() {
  WriteBytes(sources_ + "/Umlaute.db", "GC1 \"Gr\xFCn \x80 5\"\r\n");
  WriteBytes(sources_ + "/Utf8.db",
             "GC1 \"Stra\xC3\x9F"
             "e \xE2\x82\xAC 5\"\r\n");
  QByteArray large;
  const QByteArray line = "GC2 \"Ein langer Name \xC3\xBC\" 52,5 13,25\r\n";
  while (large.size() <= TForm1::kPaneLimit + 1000) large += line;
  WriteBytes(sources_ + "/Gross.db", large);
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, false);

  ClickListed(*form, "Umlaute.db");
  QCOMPARE(form->RichEdit1->toPlainText(), QString::fromUtf8("GC1 \"Grün € 5\"\n"));
  ClickListed(*form, "Utf8.db");
  QCOMPARE(form->RichEdit1->toPlainText(), QString::fromUtf8("GC1 \"Straße € 5\"\n"));

  ClickListed(*form, "Gross.db");
  QCOMPARE(form->core().pane_text().size(), static_cast<std::size_t>(large.size()));
  const QString shown = form->RichEdit1->toPlainText();
  QVERIFY(shown.size() < large.size());
  QVERIFY(shown.startsWith(QString::fromUtf8("GC2 \"Ein langer Name ü\"")));
  QVERIFY2(shown.contains("zu groß"), qPrintable(shown.right(200)));
  QVERIFY(!shown.contains(QChar::ReplacementCharacter));
  QVERIFY(form->Button1->isEnabled());
}

void Form1Test::listingHostsComeFromTheSettings() {
  {
    auto form = NewForm();
    QVERIFY(form);
    QCOMPARE(QSettings().value("Links/G-Host").toString(),
             QString::fromStdString(form->core().g_host()));
  }
  QSettings().setValue("Links/O-Host", "caches.example.org");
  auto form = NewForm();
  QVERIFY(form);
  QCOMPARE(form->core().o_host(), std::string("caches.example.org"));
}

void Form1Test::hiddenListViewsNameTheFirstSqlText() {
  auto form = NewForm();
  QVERIFY(form);
  for (edb::TEDBListView* view : {form->EDBListView1, form->EDBListView2}) {
    QVERIFY(!view->isVisible());
    QCOMPARE(view->core().SQLString, &form->EDBSQLStrings1);
    QCOMPARE(view->columnCount(), 0);
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
  }
  QCOMPARE(form->EDBSQLStrings1.SQLTyp(), edb::st_SELECT);
  QCOMPARE(form->EDBSQLStrings2.SQLTyp(), edb::st_SELECT);

  edb::TEDB EDB1, EDB2;
  form->SetDatabases(&EDB1, &EDB2);
  QCOMPARE(form->EDBSQLStrings1.EDB(), &EDB1);
  QCOMPARE(form->EDBSQLStrings2.EDB(), &EDB2);
  QCOMPARE(form->EDBListView1->core().EDB, &EDB1);
  QCOMPARE(form->EDBListView2->core().EDB, &EDB2);
  // Only the first list view reports its rows to the window.
  QVERIFY(form->EDBListView1->OnListAddListItem && form->EDBListView1->OnListLoadComplete);
  QVERIFY(!form->EDBListView2->OnListAddListItem && !form->EDBListView2->OnListLoadComplete);
  form->SetDatabases(nullptr, nullptr);
}

void Form1Test::addedRowsDriveTheProgressBar() {
  auto form = NewForm();
  QVERIFY(form);
  edb::TEDB EDB1;
  EDB1.Recordsets().Rows.resize(5);
  form->SetDatabases(&EDB1, nullptr);
  edb::TEDBListView* view = form->EDBListView1;
  view->setColumnCount(2);
  // A load raises the event right after each row is added.
  for (int row = 0; row < 3; ++row) {
    auto* item = new QTreeWidgetItem(view, {QString::number(row), "x"});
    view->OnListAddListItem(view, item);
    QCOMPARE(form->ProgressBar1->maximum(), 5);
    QCOMPARE(form->ProgressBar1->value(), row);
  }
  const std::vector<edb::TItemColor> silverRows = {{edb::clBtnText, edb::clSilver, 0},
                                                   {edb::clBtnText, edb::clSilver, 2}};
  QCOMPARE(view->core().ItemColors(), silverRows);
  QCOMPARE(form->EDBListView2->core().ItemColors().size(), std::size_t{0});
  view->OnListLoadComplete(view, 3);
  QCOMPARE(form->ProgressBar1->value(), 3);
  form->SetDatabases(nullptr, nullptr);
}

void Form1Test::handlerErrorsShowTheirTextAndAbortIsSilent() {
  auto form = NewForm();
  QVERIFY(form);
  // A selection whose record ID is not a number: the list view's handler fails
  // inside the event loop, which shows the error's text behind a German sentence.
  edb::TEDBListView* view = form->EDBListView1;
  view->setColumnCount(2);
  auto* item = new QTreeWidgetItem(view, {"Teich", "12a"});
  view->core().IDField = "ID";
  {
    BoxAnswerer answer;
    QMetaObject::invokeMethod(
        view, [view, item] { view->setCurrentItem(item); }, Qt::QueuedConnection);
    QTRY_COMPARE(answer.answered, 1);
    QCOMPARE(answer.icon, QMessageBox::Critical);
    QVERIFY2(answer.text.startsWith("Ein unerwarteter Fehler ist aufgetreten"),
             qPrintable(answer.text));
    QVERIFY2(answer.text.endsWith("\n('12a' is not a valid integer value)"),
             qPrintable(answer.text));
    QCOMPARE(view->SelectedID(), -1);
  }
  // An engine error in Windows-1252, and the silent abort.
  {
    BoxAnswerer answer;
    bool aborted = false;
    QMetaObject::invokeMethod(
        form.get(),
        [] { throw std::runtime_error("'52,5\xB0' is not a valid floating point value"); },
        Qt::QueuedConnection);
    QTRY_COMPARE(answer.answered, 1);
    QVERIFY(
        answer.text.endsWith(QString::fromUtf8("\n('52,5°' is not a valid floating point value)")));
    QMetaObject::invokeMethod(
        form.get(),
        [&aborted] {
          aborted = true;
          throw edb::EAbort();
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(aborted);
    QTest::qWait(50);
    QCOMPARE(answer.answered, 1);
  }
  // The window stays usable.
  form->SelectSourceFolder(sources_);
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
  QCOMPARE(Listed(*form), (QStringList{"TOUR.GPX", "tour.gpx"}));
}

void Form1Test::damagedSourcesSayWhatHappened_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("atClick");  // refused when clicked, or warned after Start
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("icon");  // QMessageBox::Icon: a warning, or an error that wrote nothing
  const int warning = QMessageBox::Warning;
  const QByteArray good = Gpx(3);
  QTest::newRow("empty") << QByteArray(" \r\n") << true << QString("ist leer.") << warning;
  QTest::newRow("no waypoints") << QByteArray("<?xml version=\"1.0\"?>\r\n<gpx>\r\n</gpx>\r\n")
                                << true << QString("enthält keine Wegpunkte.") << warning;
  // An O-dialect file's header reaches to its first "</time>": without one of
  // its own, that is inside the only waypoint, and no row is written.
  QByteArray no_header_time = Gpx(1, "www.opencaching.de");
  no_header_time.replace("<time>2024-05-01T00:00:00Z</time>\r\n", "");
  QTest::newRow("no waypoint behind the header")
      << no_header_time << false
      << QString(
             "(bis zum ersten „</time>“) steht kein Wegpunkt. Bitte die Datei noch einmal "
             "herunterladen.")
      << int(QMessageBox::Critical);
  QByteArray bad_latitude = good;
  bad_latitude.replace("lat=\"52.001\"", "lat=\"abc\"");
  QTest::newRow("latitude not a number")
      << bad_latitude << false
      << QString(
             "Umwandeln beendet, aber 2 von 6 Datensätzen wurden nicht geschrieben. Erster "
             "Fehler: Wegpunkt 2 (GC1001): Breite \"abc\" ist keine Zahl")
      << warning;
  QTest::newRow("cut off") << good.left(good.lastIndexOf("<desc>")) << false
                           << QString(
                                  "Wegpunkt 3 (GC1002): die Datei endet vor dem Ende des "
                                  "Wegpunkts")
                           << warning;
}

// An empty or waypoint-less file is refused when it is clicked; waypoints that
// cannot be placed are skipped, and the end message counts them and names the
// first one; a file that gives no row at all ends in an error box.
void Form1Test::damagedSourcesSayWhatHappened() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, atClick);
  QFETCH(QString, message);
  QFETCH(int, icon);
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  WriteBytes(sources_ + "/Quelle.gpx", bytes);
  auto form = NewRealForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  BoxAnswerer answer;
  ClickListed(*form, "Quelle.gpx");
  if (!atClick) {
    QCOMPARE(answer.answered, 0);
    QVERIFY2(form->Button1->isEnabled(), qPrintable(form->Hint()));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
  }
  QTRY_COMPARE(answer.answered, 1);
  QVERIFY2(answer.text.contains(message) || answer.informative.contains(message),
           qPrintable(answer.text + " | " + answer.informative));
  QCOMPARE(int(answer.icon), icon);
}

void Form1Test::unknownGpxKindIsAskedFor_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<QString>("host");     // of the written links; empty: nothing converted
  QTest::addColumn<QByteArray>("path");  // of the file's links
  const QByteArray byCode = "/seek/cache_details.aspx?wp=";
  QTest::newRow("Geocaching") << "Geocaching-Datei"
                              << "www.geocaching.com" << byCode;
  // Links by number, as the Opencaching sites' own.
  QTest::newRow("Opencaching") << "Opencaching-Datei"
                               << "www.opencaching.de"
                               << QByteArray("/viewcache.php?cacheid=7&wp=");
  QTest::newRow("cancelled") << "Abbrechen"
                             << "" << byCode;
}

void Form1Test::unknownGpxKindIsAskedFor() {
  QFETCH(QString, answer);
  QFETCH(QString, host);
  QFETCH(QByteArray, path);
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  if (QStandardPaths::findExecutable("mdb-export").isEmpty()) QSKIP("mdb-export is not installed");
  // The links name a host that is neither listing site: dialect letter "e".
  WriteBytes(sources_ + "/Fremd.gpx", Gpx(2, "example.org", path));
  auto form = NewRealForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  {
    BoxAnswerer answerer({answer});
    ClickListed(*form, "Fremd.gpx");
    QTRY_COMPARE(answerer.answered, 1);
    QCOMPARE(answerer.icon, QMessageBox::Question);
    QVERIFY2(answerer.text.contains("„Fremd.gpx“"), qPrintable(answerer.text));
    QVERIFY2(answerer.informative.contains("„e“"), qPrintable(answerer.informative));
    QCOMPARE(answerer.buttons, (QStringList{"Geocaching-Datei", "Opencaching-Datei", "Abbrechen"}));
    QTest::qWait(50);
    QCOMPARE(answerer.answered, 1);
  }
  if (host.isEmpty()) {
    QVERIFY(!form->Button1->isEnabled());
    QVERIFY2(form->Hint().contains("nicht gewählt"), qPrintable(form->Hint()));
    return;
  }
  QVERIFY2(form->Button1->isEnabled(), qPrintable(form->Hint()));
  {
    BoxAnswerer done;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(done.answered, 1);
    QVERIFY2(done.text.startsWith("Umwandeln erfolgreich beendet!"), qPrintable(done.text));
  }
  // Clicking the file again keeps the choice for it.
  {
    BoxAnswerer noQuestion;
    ClickListed(*form, "Fremd.gpx");
    QVERIFY(form->Button1->isEnabled());
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(noQuestion.answered, 1);
    QVERIFY2(noQuestion.text.startsWith("Umwandeln erfolgreich beendet!"),
             qPrintable(noQuestion.text));
  }
  form.reset();
  const QStringList rows = Exported(planner_ + "/Fremd.adr/KEY00001.mdb", "geocaching");
  QCOMPARE(rows.size(), 1 + 2);
  QVERIFY2(rows[1].contains(host), qPrintable(rows[1]));
}

// A file chosen as Opencaching none of whose waypoints carries an
// Opencaching number, code or link: nothing is written, the message says to
// choose the other kind, and the next click asks for the kind again.
void Form1Test::wrongKindChosenIsAskedForAgain() {
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  WriteBytes(sources_ + "/Fremd.gpx", Gpx(2, "example.org"));
  auto form = NewRealForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  {
    BoxAnswerer answerer({"Opencaching-Datei"});
    ClickListed(*form, "Fremd.gpx");
    QTRY_COMPARE(answerer.answered, 1);
  }
  QVERIFY2(form->Button1->isEnabled(), qPrintable(form->Hint()));
  {
    BoxAnswerer done;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(done.answered, 1);
    QVERIFY2(done.text.contains("ist als Opencaching-Wegpunkt zu erkennen (2 übersprungen") &&
                 done.text.contains("als Art „Geocaching-Datei“ wählen"),
             qPrintable(done.text));
  }
  QVERIFY(!QFileInfo::exists(planner_ + "/Fremd.adr"));
  QVERIFY2(form->Hint().startsWith("Nicht umgewandelt"), qPrintable(form->Hint()));
  {
    BoxAnswerer question({"Geocaching-Datei"});
    ClickListed(*form, "Fremd.gpx");
    QTRY_COMPARE(question.answered, 1);
    QCOMPARE(question.icon, QMessageBox::Question);
  }
  QVERIFY2(form->Button1->isEnabled(), qPrintable(form->Hint()));
  BoxAnswerer done;
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QTRY_COMPARE(done.answered, 1);
  QVERIFY2(done.text.startsWith("Umwandeln erfolgreich beendet!"), qPrintable(done.text));
}

// A pocket query as it was downloaded: listed under "GPX-Datei", opened as
// it is; the check box for the additional waypoints is on at first, decides
// what the book holds (a prepared ZIP file is prepared again when it
// changes) and is remembered.
void Form1Test::zipFilesAreListedAndTheWaypointsChoiceIsKept() {
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  const std::string caches = Gpx(3).toStdString();
  const std::string extra = Gpx(2).toStdString();
  const QByteArray zip = QByteArray::fromStdString(
      test_support::MakeZip({{"1234567_Harz-wpts.gpx", extra}, {"1234567_Harz.gpx", caches}}));
  WriteBytes(sources_ + "/1234567_Harz.zip", zip);
  {
    auto form = NewRealForm();
    QVERIFY(form);
    QCOMPARE(form->AdditionalWaypoints->text(),
             QString("Zusatzwegpunkte (Parkplätze, Stationen) aufnehmen"));
    QVERIFY(form->AdditionalWaypoints->isChecked());
    ChooseFolders(*form, true);
    QCOMPARE(Listed(*form), (QStringList{"1234567_Harz.zip", "TOUR.GPX", "tour.gpx"}));
    {
      BoxAnswerer noBox;
      ClickListed(*form, "1234567_Harz.zip");
      QCOMPARE(noBox.answered, 0);
    }
    QVERIFY(form->Button1->isEnabled());
    QVERIFY(Prepared(planner_, "1234567_Harz"));
    QCOMPARE(form->core().waypoint_count(), 5);
    QVERIFY2(form->Hint().contains("(darin „1234567_Harz.gpx“, „1234567_Harz-wpts.gpx“)"),
             qPrintable(form->Hint()));

    form->AdditionalWaypoints->click();
    QCOMPARE(QSettings().value("Source/AdditionalWaypoints").toBool(), false);
    QVERIFY(form->Button1->isEnabled());
    QCOMPARE(form->core().waypoint_count(), 3);
    BoxAnswerer answer;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(answer.answered, 1);
    QVERIFY2(answer.text.contains("3 Caches wurden in das Adressbuch „" + planner_ +
                                  "/1234567_Harz.adr“"),
             qPrintable(answer.text));
    QVERIFY(form->close());
  }
  // The next start keeps the choice; a ZIP file opened by path is a GPX source.
  auto form = NewRealForm();
  QVERIFY(form);
  QVERIFY(!form->AdditionalWaypoints->isChecked());
  form->SelectPlannerFolder(planner_);
  QTest::mouseClick(form->RadioButton1, Qt::LeftButton);
  form->OpenFile(sources_ + "/1234567_Harz.zip");
  QVERIFY(form->RadioButton2->isChecked());
  QTRY_VERIFY(form->Button1->isEnabled());
  QCOMPARE(form->core().waypoint_count(), 3);
}

// A pocket query of today links its caches on coord.info: converted as a
// geocaching.com file without a question. One whose links point to both
// kinds of site is asked for, saying so.
void Form1Test::kindShownByTheLinksIsNotAskedFor() {
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  WriteBytes(sources_ + "/Heute.gpx", Gpx(2, "coord.info"));
  QByteArray mixed = Gpx(2, "coord.info");
  mixed.replace("http://coord.info/seek/cache_details.aspx?wp=GC1001",
                "https://opencaching.pl/viewcache.php?wp=OP1001");
  WriteBytes(sources_ + "/Gemischt.gpx", mixed);
  auto form = NewRealForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  {
    BoxAnswerer noQuestion;
    ClickListed(*form, "Heute.gpx");
    QCOMPARE(noQuestion.answered, 0);
    QVERIFY2(form->Button1->isEnabled(), qPrintable(form->Hint()));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(noQuestion.answered, 1);
    QVERIFY2(noQuestion.text.startsWith("Umwandeln erfolgreich beendet!"),
             qPrintable(noQuestion.text));
  }
  {
    BoxAnswerer answerer({"Abbrechen"});
    ClickListed(*form, "Gemischt.gpx");
    QTRY_COMPARE(answerer.answered, 1);
    QCOMPARE(answerer.icon, QMessageBox::Question);
    QVERIFY2(answerer.informative.contains("von Geocaching und von Opencaching"),
             qPrintable(answerer.informative));
  }
  QVERIFY(!form->Button1->isEnabled());
  form.reset();
  for (const char* mdb : {"GEO00001.mdb", "KEY00001.mdb"}) {
    const std::string file = QFile::encodeName(planner_ + "/Heute.adr/" + mdb).toStdString();
    QCOMPARE(QString::fromStdString(jet::CheckReport(jet::Check(file))), QString("ok"));
  }
}

void Form1Test::convertsIntoTheAddressBookEndToEnd() {
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  if (QStandardPaths::findExecutable("mdb-export").isEmpty()) QSKIP("mdb-export is not installed");
  WriteBytes(sources_ + "/Harz.gpx", Gpx(3));

  auto form = NewRealForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  {
    BoxAnswerer noBox;
    ClickListed(*form, "Harz.gpx");
    QCOMPARE(noBox.answered, 0);
  }
  QVERIFY(form->Button1->isEnabled());

  BoxAnswerer answer;
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QTRY_COMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Information);
  QVERIFY2(answer.text.startsWith("Umwandeln erfolgreich beendet!\n"), qPrintable(answer.text));
  QVERIFY2(answer.text.contains("3 Caches wurden in das Adressbuch „" + planner_ + "/Harz.adr“"),
           qPrintable(answer.text));
  QVERIFY(answer.buttons.contains("Ordner prog.mov öffnen"));
  QVERIFY(!form->Button1->isEnabled());
  QCOMPARE(form->ProgressBar1->value(), form->ProgressBar1->maximum());
  QCOMPARE(form->ProgressBar1->text(), QString("3 von 3 Caches"));
  // A GPX conversion ends with an empty pane.
  QVERIFY(form->RichEdit1->toPlainText().isEmpty());
  // Disabled until the next click on a source file.
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QTest::qWait(50);
  QCOMPARE(answer.answered, 1);

  // Release the databases before reading them with another program.
  form.reset();
  const QString book = planner_ + "/Harz.adr";
  for (const auto& [mdb, table] :
       {std::pair{"GEO00001.mdb", "_INDEXDATA"}, std::pair{"KEY00001.mdb", "geocaching"}}) {
    const QStringList lines = Exported(book + "/" + mdb, table);
    QCOMPARE(lines.size(), 1 + 3);  // header and one row per waypoint
    for (int row = 0; row < 3; ++row) {
      QVERIFY2(lines[row + 1].contains(QString("\"Cache %1\"").arg(row)),
               qPrintable(lines[row + 1]));
    }
    // And our integrity check finds nothing wrong.
    const std::string file = QFile::encodeName(book + "/" + mdb).toStdString();
    QCOMPARE(QString::fromStdString(jet::CheckReport(jet::Check(file))), QString("ok"));
  }
}

void Form1Test::StartLongConversionOverAnOldBook(TForm1& form) {
  WriteBytes(sources_ + "/Harz.gpx", Gpx(3));
  ChooseFolders(form, true);
  ClickListed(form, "Harz.gpx");
  {
    BoxAnswerer done;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_COMPARE(done.answered, 1);
    QVERIFY(done.text.startsWith("Umwandeln erfolgreich beendet!"));
  }
  WriteBytes(sources_ + "/Harz.gpx", Gpx(60000));
  QTest::qWait(QApplication::doubleClickInterval());
  ClickListed(form, "Harz.gpx");
  QVERIFY(form.Button1->isEnabled());
  hold_ = std::make_unique<HoldUntilCancelled>(form.core());
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QVERIFY(form.Converting());
  // The window keeps drawing: the bar counts the caches while the worker converts.
  QTRY_VERIFY(form.ProgressBar1->value() > 0);
  QVERIFY2(form.ProgressBar1->text().contains(" von 60.000 Caches"),
           qPrintable(form.ProgressBar1->text()));
}

QStringList Form1Test::HarzRows() const {
  // Nothing of the stopped conversion is left beside the book.
  if (!StagedKeytab(planner_).isEmpty()) return {"a staging folder is left"};
  return Exported(planner_ + "/Harz.adr/KEY00001.mdb", "geocaching");
}

void Form1Test::conversionRunsInTheBackgroundAndCanBeCancelled() {
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  if (QStandardPaths::findExecutable("mdb-export").isEmpty()) QSKIP("mdb-export is not installed");
  auto form = NewRealForm();
  QVERIFY(form);
  StartLongConversionOverAnOldBook(*form);
  QVERIFY(!form->Button1->isEnabled());
  QVERIFY(form->CancelButton->isEnabled());
  QVERIFY(!form->ShellListView1->isEnabled());
  QVERIFY(!form->OpenAction->isEnabled());

  BoxAnswerer answer;
  QTest::mouseClick(form->CancelButton, Qt::LeftButton);
  QTRY_COMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Warning);
  QCOMPARE(answer.text,
           QString("Umwandeln abgebrochen. Das bisherige Adressbuch bleibt unverändert."));
  QVERIFY(!form->Converting());
  QVERIFY(!form->CancelButton->isEnabled());
  QVERIFY(!form->Button1->isEnabled());
  QVERIFY(form->ShellListView1->isEnabled());
  QVERIFY2(form->Hint().contains("noch einmal anklicken"), qPrintable(form->Hint()));
  form.reset();
  // The old book is the one the first conversion wrote.
  QCOMPARE(HarzRows().size(), 1 + 3);
}

void Form1Test::closingWhileConvertingAsksFirst() {
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  if (QStandardPaths::findExecutable("mdb-export").isEmpty()) QSKIP("mdb-export is not installed");
  auto form = NewRealForm();
  QVERIFY(form);
  StartLongConversionOverAnOldBook(*form);
  {
    BoxAnswerer answer({"Weiter umwandeln"});
    QVERIFY(!form->close());
    QTRY_COMPARE(answer.answered, 1);
    QCOMPARE(answer.icon, QMessageBox::Question);
    QVERIFY2(answer.text.contains("läuft noch"), qPrintable(answer.text));
    QVERIFY(form->isVisible());
    QVERIFY(form->Converting());
  }
  {
    BoxAnswerer answer({"Abbrechen und beenden"});
    form->close();
    QTRY_VERIFY(!form->isVisible());
    QTRY_VERIFY(!form->Converting());
    // The window closes without a further message.
    QTest::qWait(50);
    QCOMPARE(answer.answered, 1);
  }
  form.reset();
  QCOMPARE(HarzRows().size(), 1 + 3);
}

// A fake Wine prefix in the home folder: its prog.mov is hidden under
// ~/.wine, found on the first start (nothing remembered) and selected.
void Form1Test::hiddenProgMovUnderWineIsFoundAndSelected() {
  const QString wine = home_ + "/.wine/drive_c/Program Files (x86)/Planer/prog.mov";
  QVERIFY(QDir().mkpath(wine + "/Harz.adr"));
  auto form = NewForm();
  QVERIFY(form);
  QTRY_VERIFY(!form->SearchingPlanner());
  QCOMPARE(form->PlannerFolder(), wine);
  QVERIFY2(form->Hint().startsWith("Der Ordner prog.mov des Routenplaners wurde gefunden und "
                                   "gewählt: „" +
                                   wine + "“"),
           qPrintable(form->Hint()));
  QCOMPARE(form->PlannerPath->text(), wine);
  // The tree shows hidden folders: ".wine" is a row under the home folder.
  auto* model = qobject_cast<QFileSystemModel*>(form->ShellTreeView1->model());
  QVERIFY(model->filter() & QDir::Hidden);
  QCOMPARE(model->index(home_ + "/.wine").data().toString(), QString(".wine"));
  // Remembered: the next start looks for nothing.
  form.reset();
  auto again = NewForm();
  QVERIFY(again);
  QVERIFY(!again->SearchingPlanner());
  QCOMPARE(again->PlannerFolder(), wine);
}

void Form1Test::severalProgMovFoldersAreOfferedInAList() {
  const QString first = home_ + "/.wine/drive_c/A/prog.mov";
  const QString second = dir_->filePath("root/mnt/c/Programme/Planer/prog.mov");
  QVERIFY(QDir().mkpath(first + "/x.adr"));
  QVERIFY(QDir().mkpath(second + "/y.adr"));
  bool listed = false;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != "PlannerChoiceDialog") return;
    auto* list = dialog->findChild<QListWidget*>("PlannerChoices");
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    listed = items == QStringList{first, second};
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
  });
  chooser.start(5);
  auto form = NewForm();
  QVERIFY(form);
  QTRY_VERIFY(!form->SearchingPlanner());
  QVERIFY(listed);
  QCOMPARE(form->PlannerFolder(), second);
  QCOMPARE(form->PlannerPath->text(), second);
}

void Form1Test::chooseFolderTakesATypedHiddenPath() {
  const QString wine = home_ + "/.wine/drive_c/Planer/prog.mov";
  QVERIFY(QDir().mkpath(wine));  // no book yet: the search does not offer it
  auto form = NewForm();
  QVERIFY(form);
  QTRY_VERIFY(!form->SearchingPlanner());
  QVERIFY(form->PlannerFolder().isEmpty());
  QVERIFY(form->ChooseFolderButton->isVisible());
  bool typed = false;
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || typed) return;
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (edit == nullptr) return;
    typed = true;
    edit->setText(wine);  // as typed (keyClicks would race the completer's popup)
    QTest::keyClick(edit, Qt::Key_Return);
  });
  typist.start(5);
  QTest::mouseClick(form->ChooseFolderButton, Qt::LeftButton);
  QVERIFY(typed);
  QCOMPARE(form->PlannerFolder(), wine);
  QCOMPARE(form->PlannerPath->text(), wine);
  // The menu has the same entry.
  QCOMPARE(form->ChooseFolderAction->text(), QString("Ordner &wählen…"));
}

void Form1Test::enterPressesTheFocusedButton() {
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, false);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::qWait(QApplication::doubleClickInterval());
    ClickListed(*form, "a.b.db");
    QTRY_VERIFY(form->Button1->isEnabled());
    const int before = core_->conversions;
    form->Button1->setFocus();
    BoxAnswerer answer;
    QTest::keyClick(form->Button1, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_COMPARE(core_->conversions, before + 1);
    QTRY_COMPARE(answer.answered, 1);
  }
  // Strg+Enter starts from anywhere in the window; the button has a mnemonic.
  QTest::qWait(QApplication::doubleClickInterval());
  ClickListed(*form, "a.b.db");
  QTRY_VERIFY(form->Button1->isEnabled());
  BoxAnswerer answer;
  form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  form->ShellListView1->setFocus();
  // Through the window, as the keyboard sends it: shortcuts apply.
  QTest::keyClick(form->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
  QTRY_COMPARE(core_->conversions, 3);
  QTRY_COMPARE(answer.answered, 1);
  QVERIFY(form->Button1->text().contains("&u"));
}

// prog.mov on a small file system: the disk runs full while the book is
// written. One message names the cause and the next step, with no part of a
// success; the status line and the bar say it failed.
void Form1Test::fullDiskGivesOneMessageAndAFailedStatus() {
  if (!HaveBuildTemplates()) QSKIP("the build's address-book templates are missing");
  const QString small = dir_->filePath("small");
  QVERIFY(QDir().mkpath(small));
  if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=300k", "tmpfs", small}) != 0)
    QSKIP("no small file system (mounting a tmpfs needs root)");
  const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {small}); });
  planner_ = small + "/prog.mov";
  QVERIFY(QDir().mkpath(planner_));
  WriteBytes(sources_ + "/Gross.gpx", Gpx(4000));
  auto form = NewRealForm();
  QVERIFY(form);
  ChooseFolders(*form, true);
  ClickListed(*form, "Gross.gpx");
  QTRY_VERIFY(form->Button1->isEnabled());
  BoxAnswerer answer;
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(answer.answered, 1, 60000);
  QTRY_VERIFY(!form->Converting());
  QVERIFY2(answer.text.startsWith("Auf dem Datenträger ist kein Platz mehr. Platz schaffen und "
                                  "noch einmal versuchen. Es wurde kein Adressbuch angelegt."),
           qPrintable(answer.text));
  QVERIFY2(!answer.text.contains("staging") && !answer.text.contains("Routenplaner starten") &&
               !answer.text.contains("erfolgreich"),
           qPrintable(answer.text));
  QVERIFY(!answer.buttons.contains("Ordner prog.mov öffnen"));
  QVERIFY2(form->Hint().startsWith("Nicht umgewandelt: Auf dem Datenträger ist kein Platz mehr."),
           qPrintable(form->Hint()));
  QCOMPARE(form->ProgressBar1->text(), QString("Nicht umgewandelt"));
  QCOMPARE(form->ProgressBar1->value(), form->ProgressBar1->minimum());
  form.reset();
  QVERIFY(!QFileInfo::exists(planner_ + "/Gross.adr"));
}

// The conversion ends while the question whether to stop and quit is open:
// the question goes and the result is shown once, on its own.
void Form1Test::conversionEndingDuringTheCloseQuestionLeavesNoStaleBox() {
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, false);
  ClickListed(*form, "a.b.db");
  QTRY_VERIFY(form->Button1->isEnabled());
  // The conversion is held until the question is up.
  std::atomic<bool> release{false};
  core_->hold = &release;
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QTRY_VERIFY(form->Converting());
  QStringList seen;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    if (seen.isEmpty() || seen.back() != box->text()) seen << box->text();
    if (box->text().startsWith("Die Umwandlung läuft noch")) {
      release = true;  // the conversion ends now; the question is left open
      return;
    }
    box->button(QMessageBox::Ok)->click();
  });
  watcher.start(5);
  QVERIFY(!form->close());
  QTRY_VERIFY(!form->Converting());
  QTRY_COMPARE(seen.size(), 2);
  QVERIFY(seen.front().startsWith("Die Umwandlung läuft noch"));
  QCOMPARE(seen.back().section('\n', 0, 0), QString("Umwandeln erfolgreich beendet!"));
  QVERIFY(form->isVisible());
  core_->hold = nullptr;
}

void Form1Test::changingKindOrFolderForgetsTheFileOutOfSight() {
  auto form = NewForm();
  QVERIFY(form);
  ChooseFolders(*form, false);
  ClickListed(*form, "a.b.db");
  QTRY_VERIFY(form->Button1->isEnabled());
  QVERIFY(form->Hint().contains("a.b.db"));
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
  QCOMPARE(form->Hint(), QString("Rechts die heruntergeladene Datei anklicken."));
  QVERIFY(!form->Button1->isEnabled());
  QCOMPARE(form->windowTitle(), QString("travoxa"));
  // The file stays chosen while the list shows it.
  QTest::mouseClick(form->RadioButton1, Qt::LeftButton);
  QTest::qWait(QApplication::doubleClickInterval());
  ClickListed(*form, "a.b.db");
  QTRY_VERIFY(form->Button1->isEnabled());
  form->SelectSourceFolder(sources_);
  QVERIFY(form->Button1->isEnabled());
  form->SelectSourceFolder(home_);
  QVERIFY(!form->Button1->isEnabled());
  QVERIFY(!form->Hint().contains("a.b.db"));
}

// The program's own application object, so that errors escaping an event handler
// reach the error box as in the program.
int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  QTEST_SET_MAIN_SOURCE_PATH
  Form1Test test;
  return QTest::qExec(&test, argc, argv);
}
#include "form1_test.moc"
