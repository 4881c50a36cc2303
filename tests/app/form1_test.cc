// The main window driven as a user drives it, on Qt's offscreen platform: choose
// the folders, switch the source kind, click a file, press "Start umwandeln", and
// answer every message box.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "appcore/converter_core.h"
#include "application.h"
#include "convert/driver.h"
#include "edb/edb.h"
#include "edb_list_view.h"
#include "form1.h"
#include "form2.h"
#include "window_core.h"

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

// Answers the next message box: remembers its icon and text and presses OK.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      icon = box->icon();
      text = box->text();
      hadOk = box->button(QMessageBox::Ok) != nullptr;
      ++answered;
      box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    timer_.start(5);
  }

  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  bool hadOk = false;
  int answered = 0;

 private:
  QTimer timer_;
};

// A core whose conversion only reports success, so that the window's end of a
// conversion can be seen without the engine's rows.
class FinishingCore : public appcore::ConverterCore {
 public:
  using ConverterCore::ConverterCore;
  int conversions = 0;
  std::string throwText;  // when set, the conversion fails with this error

  appcore::Outcome Start(appcore::SourceKind) override {
    SetStartEnabled(false);
    ++conversions;
    SetProgress(2);
    if (!throwText.empty()) throw std::runtime_error(throwText);
    SetProgress(0);
    DiscardStaging();
    return appcore::Outcome::Information(std::string(travoxa::kSuccessMessage));
  }
};

}  // namespace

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
  void clickWithoutPlannerFolderWarns();
  void frameworkErrorsShowTheirExactText();
  void conversionErrorEndsTheHandlerWithItsText();
  void paneShowsWindows1252AndLargeFilesInPart();
  void listingHostsComeFromTheSettings();
  void renamingAListedFileRenamesTheFile();
  void hiddenListViewsNameTheFirstSqlText();
  void addedRowsDriveTheProgressBar();
  void handlerErrorsShowTheirTextAndAbortIsSilent();
  void convertsIntoTheAddressBookEndToEnd();

 private:
  void ClickListed(TForm1& form, const QString& name);
  std::unique_ptr<TForm1> NewForm();

  std::unique_ptr<QTemporaryDir> dir_;
  QString home_, sources_, planner_, programs_;
  FinishingCore* core_ = nullptr;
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
  std::filesystem::copy(TRAVOXA_TEMPLATES_DIR, programs_.toStdString(),
                        std::filesystem::copy_options::recursive);
  for (const char* name : {"travoxa.adr", "travoxa1.adr"}) {
    WriteBytes(programs_ + "/" + name + "/KEYTAB.INI", Lines(25));
  }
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

void Form1Test::cleanup() { dir_.reset(); }

std::unique_ptr<TForm1> Form1Test::NewForm() {
  auto core = std::make_unique<FinishingCore>(std::filesystem::path(programs_.toStdString()));
  core_ = core.get();
  auto form = std::make_unique<TForm1>(std::move(core));
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
  return form;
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
  QCOMPARE(form->Button1->text(), QString("Start umwandeln"));
  QVERIFY(!form->Button1->isEnabled());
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
  QVERIFY(form->RichEdit1->width() >= 833);
  QCOMPARE(form->core().filter_extension(), std::string(".db"));
  QVERIFY(form->PlannerFolder().isEmpty());
  // The planner tree starts at the file-system root, the download tree at home.
  auto* plannerModel = qobject_cast<QFileSystemModel*>(form->ShellTreeView1->model());
  auto* sourceModel = qobject_cast<QFileSystemModel*>(form->ShellTreeView2->model());
  QVERIFY(plannerModel && sourceModel);
  QVERIFY(!form->ShellTreeView1->rootIndex().isValid());
  QCOMPARE(plannerModel->index(0, 0).data(QFileSystemModel::FilePathRole).toString(),
           QDir::rootPath());
  QCOMPARE(sourceModel->filePath(form->ShellTreeView2->rootIndex()), home_);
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
  form->SelectPlannerFolder(planner_);
  QCOMPARE(form->PlannerFolder(), planner_);
  form->SelectSourceFolder(sources_);
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
  WriteBytes(planner_ + "/tour.adr/alt.txt", "from an earlier click");

  ClickListed(*form, "tour.gpx");

  QVERIFY(form->Button1->isEnabled());
  // The new book is prepared beside the old one, which stays until Start.
  QVERIFY(QFile::exists(planner_ + "/tour.adr/alt.txt"));
  const QString staging = QString::fromStdString(core_->staging_folder().string());
  const QByteArray keytab = ReadBytes(staging + "/KEYTAB.INI");
  QVERIFY(keytab.contains("\r\nVisibleName=tour\r\nLongvisibleName=tour\r\nLine21\r\n"));
  QVERIFY(form->RichEdit1->toPlainText().contains("<url>http://www.geocaching.com/seek/x</url>"));
  QCOMPARE(form->ProgressBar1->value(), 0);
  QCOMPARE(form->core().dialect_letter(), std::string("g"));

  BoxAnswerer answer;
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QCOMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Information);
  QCOMPARE(answer.text, QString("Umwandeln erfolgreich beendet!"));
  QVERIFY(answer.hadOk);
  QCOMPARE(core_->conversions, 1);
  QVERIFY(!form->Button1->isEnabled());

  // Disabled until the next click on a source file.
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QCOMPARE(core_->conversions, 1);
  ClickListed(*form, "TOUR.GPX");
  QVERIFY(form->Button1->isEnabled());
  QVERIFY(QFileInfo(QString::fromStdString(core_->staging_folder().string())).isDir());
}

void Form1Test::clickWithoutPlannerFolderWarns() {
  auto form = NewForm();
  QVERIFY(form);
  form->SelectSourceFolder(sources_);
  BoxAnswerer answer;
  ClickListed(*form, "a.b.db");
  QCOMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Warning);
  QVERIFY2(answer.text.contains("Routenplaner"), qPrintable(answer.text));
  QVERIFY(!form->Button1->isEnabled());
  QVERIFY(QDir(planner_).isEmpty());
}

void Form1Test::frameworkErrorsShowTheirExactText() {
  WriteBytes(programs_ + "/travoxa1.adr/KEYTAB.INI", Lines(19));
  auto form = NewForm();
  QVERIFY(form);
  form->SelectPlannerFolder(planner_);
  form->SelectSourceFolder(sources_);
  BoxAnswerer answer;
  ClickListed(*form, "a.b.db");
  QCOMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Critical);
  QCOMPARE(answer.text,
           QString("List index out of bounds (19). Es wurde kein Adressbuch angelegt."));
  QVERIFY(!form->Button1->isEnabled());
  // The window stays usable.
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
  QCOMPARE(Listed(*form).size(), 2);
}

void Form1Test::conversionErrorEndsTheHandlerWithItsText() {
  auto form = NewForm();
  QVERIFY(form);
  form->SelectPlannerFolder(planner_);
  form->SelectSourceFolder(sources_);
  ClickListed(*form, "a.b.db");
  QVERIFY(form->Button1->isEnabled());
  core_->throwText = "'52,5\xB0' is not a valid floating point value";

  BoxAnswerer answer;
  QTest::mouseClick(form->Button1, Qt::LeftButton);

  QCOMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Critical);
  QCOMPARE(answer.text, QString::fromUtf8("'52,5°' is not a valid floating point value"));
  QVERIFY(!form->Button1->isEnabled());
  QCOMPARE(form->ProgressBar1->value(), 2);
  QCOMPARE(form->RichEdit1->toPlainText(), QString("GC1 \"Teich\"\n"));
}

void Form1Test::paneShowsWindows1252AndLargeFilesInPart() {
  WriteBytes(sources_ + "/Umlaute.db", "GC1 \"Gr\xFCn \x80 5\"\r\n");
  QByteArray large;
  const QByteArray line = "GC2 \"Ein langer Name\" 52,5 13,25\r\n";
  while (large.size() <= TForm1::kPaneLimit + 1000) large += line;
  WriteBytes(sources_ + "/Gross.db", large);
  auto form = NewForm();
  QVERIFY(form);
  form->SelectPlannerFolder(planner_);
  form->SelectSourceFolder(sources_);

  ClickListed(*form, "Umlaute.db");
  QCOMPARE(form->RichEdit1->toPlainText(), QString::fromUtf8("GC1 \"Grün € 5\"\n"));

  ClickListed(*form, "Gross.db");
  QCOMPARE(form->core().pane_text().size(), static_cast<std::size_t>(large.size()));
  const QString shown = form->RichEdit1->toPlainText();
  QVERIFY(shown.size() < large.size());
  QVERIFY2(shown.contains("zu groß"), qPrintable(shown.right(200)));
  QVERIFY(form->RichEdit1->isReadOnly());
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
  QCOMPARE(QSettings().allKeys().size(), 2);
}

void Form1Test::renamingAListedFileRenamesTheFile() {
  auto form = NewForm();
  QVERIFY(form);
  form->SelectSourceFolder(sources_);
  QListWidgetItem* item = form->ShellListView1->findItems("a.b.db", Qt::MatchExactly).value(0);
  QVERIFY(item != nullptr);
  item->setText("Liste.db");
  QTRY_VERIFY(QFile::exists(sources_ + "/Liste.db"));
  QVERIFY(!QFile::exists(sources_ + "/a.b.db"));
  QCOMPARE(Listed(*form), QStringList{"Liste.db"});

  // A name that is taken is refused, and the file keeps its name.
  WriteBytes(sources_ + "/Belegt.db", "x");
  form->RefreshFileList();
  BoxAnswerer answer;
  form->ShellListView1->findItems("Liste.db", Qt::MatchExactly).value(0)->setText("Belegt.db");
  QTRY_COMPARE(answer.answered, 1);
  QCOMPARE(answer.icon, QMessageBox::Critical);
  QVERIFY(QFile::exists(sources_ + "/Liste.db"));
  QCOMPARE(ReadBytes(sources_ + "/Belegt.db"), QByteArray("x"));
  QTRY_COMPARE(Listed(*form), (QStringList{"Belegt.db", "Liste.db"}));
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
  // inside the event loop, which shows the error's text.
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
    QCOMPARE(answer.text, QString("'12a' is not a valid integer value"));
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
    QCOMPARE(answer.text, QString::fromUtf8("'52,5°' is not a valid floating point value"));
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

void Form1Test::convertsIntoTheAddressBookEndToEnd() {
  const QString templates = QString::fromLocal8Bit(TRAVOXA_TEMPLATES_DIR);
  if (!QFileInfo(templates + "/travoxa.adr/GEO00001.mdb").isFile())
    QSKIP("the build's address-book templates are missing");
  if (QStandardPaths::findExecutable("mdb-export").isEmpty()) QSKIP("mdb-export is not installed");

  QByteArray gpx =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx version=\"1.0\">\r\n"
      "<time>2024-05-01T00:00:00Z</time>\r\n";
  const struct {
    const char* code;
    const char* name;
    const char* lat;
    const char* lon;
  } waypoints[] = {{"GC1A2B3", "Am Teich", "52.5", "13.25"},
                   {"GC2B3C4", "Alte Schmiede", "52.51", "13.3"},
                   {"GC3C4D5", "Waldrand", "52.52", "13.31"}};
  for (const auto& w : waypoints) {
    gpx += QByteArray("<wpt lat=\"") + w.lat + "\" lon=\"" + w.lon + "\">\r\n" +
           "<time>2008-06-15T00:00:00Z</time>\r\n<name>" + w.code + "</name>\r\n<desc>" + w.name +
           "</desc>\r\n<url>http://www.geocaching.com/seek/cache_details.aspx?wp=" + w.code +
           "</url>\r\n<urlname>" + w.name +
           "</urlname>\r\n<type>Geocache|Traditional Cache</type>\r\n</wpt>\r\n";
  }
  gpx += "</gpx>\r\n";
  WriteBytes(sources_ + "/Harz.gpx", gpx);

  WindowCore made =
      NewWindowCore(std::filesystem::path(QFile::encodeName(templates).toStdString()));
  auto form = std::make_unique<TForm1>(std::move(made.core));
  form->SetDatabases(made.EDB1, made.EDB2);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  form->SelectPlannerFolder(planner_);
  form->SelectSourceFolder(sources_);
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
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
  QCOMPARE(answer.text, QString("Umwandeln erfolgreich beendet!"));
  QVERIFY(!form->Button1->isEnabled());
  QCOMPARE(form->ProgressBar1->value(), 0);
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
    QProcess exporter;
    exporter.start("mdb-export", {book + "/" + mdb, table});
    QVERIFY(exporter.waitForFinished(30000));
    QCOMPARE(exporter.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(exporter.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 3);  // header and one row per waypoint
    for (int row = 0; row < 3; ++row) {
      QVERIFY2(lines[row + 1].contains(QString("\"%1\"").arg(waypoints[row].name)),
               qPrintable(lines[row + 1]));
    }
  }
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
