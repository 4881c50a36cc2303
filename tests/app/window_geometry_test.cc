// The main window on small and scaled screens (Qt's offscreen platform with a
// configured screen; ctest runs this at 1024x600 and at scale 2 on 1280x900):
// it opens inside the screen's free area, with room left for a window frame,
// every control visible and inside the window, also at its smallest size and
// after a geometry saved on a larger screen.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "appcore/converter_core.h"
#include "form1.h"

namespace {

// What a window frame's title bar and borders take on a desktop.
constexpr int kFrameRoom = 40;

}  // namespace

// Each slot gets a fresh settings store, because init() points QSettings at the temporary folder
// and clears it before every test. NewForm builds and shows a window, and ExpectControlsInside
// measures it.
class WindowGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this before every test function, so a geometry or folder one test stores never
  // reaches the next.
  void init();
  void screenIsTheConfiguredOne();
  void windowFitsTheScreen();
  void controlsStayVisibleAtTheSmallestSize();
  void geometryFromALargerScreenIsFitted();
  void chosenFolderNameIsReadable();
  void buttonsKeepTheirPlaceWhenTheStatusWraps();

 private:
  std::unique_ptr<TForm1> NewForm();
  void ExpectControlsInside(TForm1& form);
  QRect Available() const { return QApplication::primaryScreen()->availableGeometry(); }

  // One temporary folder for the whole test object. It holds the settings, the core's program
  // folder and the planner search places, and it is removed only when the object is destroyed.
  QTemporaryDir dir_;
};

void WindowGeometryTest::init() {
  QVERIFY(dir_.isValid());
  // Native-format user settings are sent into the temporary folder before the organization name is
  // set, so every QSettings() here and in the form reads and writes there and not in the user's
  // own configuration.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("config"));
  QApplication::setOrganizationName("travoxa-geometry-test");
  QSettings().clear();
}

std::unique_ptr<TForm1> WindowGeometryTest::NewForm() {
  // The form takes ownership of the core, whose program folder lies inside the temporary folder.
  auto form = std::make_unique<TForm1>(
      std::make_unique<appcore::ConverterCore>(dir_.filePath("programm").toStdString()));
  form->SetPlannerSearchPlaces(dir_.filePath("home/geo"), dir_.filePath("root"));
  form->show();
  // Gives null when the window is never exposed. Callers stop at QVERIFY(form), so nothing is
  // measured on a window that was not shown.
  if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
  return form;
}

void WindowGeometryTest::ExpectControlsInside(TForm1& form) {
  const QRect window = form.rect();
  for (QWidget* control : std::initializer_list<QWidget*>{
           form.Button1, form.CancelButton, form.AdditionalWaypoints, form.RichEdit1, form.Label1,
           form.Label3, form.Label4, form.ShellTreeView1, form.Label5, form.Label6,
           form.RadioButton1, form.RadioButton2, form.ShellTreeView2, form.ShellListView1,
           form.ProgressBar1, form.Label2, form.PlannerPath, form.ChooseFolderButton}) {
    // mapTo turns the control's origin into form coordinates, so controls nested in layouts can be
    // compared with form.rect(). For example, a button at (10,5) in a panel at (0,500) gives
    // (10,505).
    const QRect rect(control->mapTo(&form, QPoint(0, 0)), control->size());
    QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
    QVERIFY2(window.contains(rect), qPrintable(control->objectName()));
    // Texts are not cut, views keep room for a few lines.
    QVERIFY2(control->width() >= control->minimumSizeHint().width() &&
                 control->height() >= control->minimumSizeHint().height(),
             qPrintable(QString("%1 %2x%3 < %4x%5 in %6x%7")
                            .arg(control->objectName())
                            .arg(control->width())
                            .arg(control->height())
                            .arg(control->minimumSizeHint().width())
                            .arg(control->minimumSizeHint().height())
                            .arg(form.width())
                            .arg(form.height())));
  }
  // The four scrolling views must keep at least 80x50 px, whatever their own size hints allow.
  for (QWidget* view : std::initializer_list<QWidget*>{form.RichEdit1, form.ShellTreeView1,
                                                       form.ShellTreeView2, form.ShellListView1}) {
    QVERIFY2(view->height() >= 50 && view->width() >= 80, qPrintable(view->objectName()));
  }
}

// TRAVOXA_EXPECT_SCREEN is given as WIDTHxHEIGHT, for example "1024x600". Without it the test is
// skipped, so a run on a default screen is not taken for the configured one.
void WindowGeometryTest::screenIsTheConfiguredOne() {
  const QByteArray expected = qgetenv("TRAVOXA_EXPECT_SCREEN");
  if (expected.isEmpty()) QSKIP("no screen size given (TRAVOXA_EXPECT_SCREEN)");
  const QSize size = QApplication::primaryScreen()->geometry().size();
  QCOMPARE(QString("%1x%2").arg(size.width()).arg(size.height()), QString(expected));
}

void WindowGeometryTest::windowFitsTheScreen() {
  auto form = NewForm();
  QVERIFY(form);
  const QRect available = Available();
  QVERIFY2(available.contains(form->frameGeometry()),
           qPrintable(QString("%1x%2 on %3x%4")
                          .arg(form->frameGeometry().width())
                          .arg(form->frameGeometry().height())
                          .arg(available.width())
                          .arg(available.height())));
  // The smallest size the window can take is the larger of hint and explicit minimum on each axis.
  // It must leave kFrameRoom free: on an available area of 1024x600 it may be at most 984x560.
  const QSize smallest = form->minimumSizeHint().expandedTo(form->minimumSize());
  QVERIFY2(smallest.width() <= available.width() - kFrameRoom &&
               smallest.height() <= available.height() - kFrameRoom,
           qPrintable(QString("smallest %1x%2").arg(smallest.width()).arg(smallest.height())));
  ExpectControlsInside(*form);
}

void WindowGeometryTest::controlsStayVisibleAtTheSmallestSize() {
  auto form = NewForm();
  QVERIFY(form);
  // Resizing goes through the platform, so QTRY_COMPARE waits until the size has really arrived
  // before the controls are measured.
  form->resize(form->minimumSizeHint());
  QTRY_COMPARE(form->size(), form->minimumSizeHint());
  ExpectControlsInside(*form);
}

void WindowGeometryTest::geometryFromALargerScreenIsFitted() {
  {
    // This first form gets a geometry twice the available size and is closed. It is destroyed at
    // the end of the block, before the second form opens and reads whatever was stored.
    auto form = NewForm();
    QVERIFY(form);
    form->setGeometry(QRect(QPoint(0, 0), Available().size() * 2));
    QVERIFY(form->close());
  }
  auto form = NewForm();
  QVERIFY(form);
  QVERIFY2(Available().contains(form->frameGeometry()),
           qPrintable(QString("%1,%2 %3x%4")
                          .arg(form->frameGeometry().x())
                          .arg(form->frameGeometry().y())
                          .arg(form->frameGeometry().width())
                          .arg(form->frameGeometry().height())));
  ExpectControlsInside(*form);
}

// A deep planner folder: its name is shown whole in the tree, which scrolls
// sideways to it, and its full path stands under the tree.
void WindowGeometryTest::chosenFolderNameIsReadable() {
  // A deep folder under home/geo, one of the places NewForm gives the planner search.
  const QString planner = dir_.filePath(
      "home/geo/.wine/drive_c/Program Files (x86)/Routenplaner Deutschland/"
      "Programme/Routenplaner/prog.mov");
  QVERIFY(QDir().mkpath(planner + "/Harz.adr"));
  // Stored before the form is made, so the form opens with this folder already chosen.
  QSettings().setValue("Folders/Planner", planner);
  auto form = NewForm();
  QVERIFY(form);
  QTreeView* tree = form->ShellTreeView1;
  QCOMPARE(form->PlannerFolder(), planner);
  // The current row's name counts as shown when its left edge plus text width, icon width and 8 px
  // of spacing fits in the viewport, and the row's left middle point lies inside it. With left 20,
  // text 150 and icon 16, 194 must be at most the viewport width.
  const auto nameShown = [tree] {
    const QModelIndex index = tree->currentIndex();
    const QRect rect = tree->visualRect(index);
    const int name = tree->fontMetrics().horizontalAdvance(index.data().toString()) +
                     tree->iconSize().width() + 8;
    return rect.left() >= 0 && rect.left() + name <= tree->viewport()->width() &&
           tree->viewport()->rect().contains(QPoint(rect.left(), rect.center().y()));
  };
  // QTRY because the tree may scroll to the row only after later layout passes.
  QTRY_VERIFY2(nameShown(), qPrintable(QString("name at %1 in %2 px")
                                           .arg(tree->visualRect(tree->currentIndex()).left())
                                           .arg(tree->viewport()->width())));
  // Every row's name is whole: the column is as wide as the longest one.
  QCOMPARE(tree->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
  QCOMPARE(form->PlannerPath->text(), planner);
}

void WindowGeometryTest::buttonsKeepTheirPlaceWhenTheStatusWraps() {
  auto form = NewForm();
  QVERIFY(form);
  // Positions and the hint's height are taken with the first text. Neither a short nor a long
  // status text may move the buttons or change the label's height.
  const QPoint start = form->Button1->mapTo(form.get(), QPoint(0, 0));
  const QPoint cancel = form->CancelButton->mapTo(form.get(), QPoint(0, 0));
  const int hintHeight = form->HintLabel->height();
  for (const QString& text :
       {QString("Kurz."),
        QString("Nicht umgewandelt: Auf dem Datenträger ist kein Platz mehr. Platz schaffen und "
                "noch einmal versuchen. Zum neuen Versuch die Datei „Eine sehr lange "
                "Geocache-Liste aus dem Harz und dem Solling.gpx“ noch einmal anklicken.")}) {
    form->HintLabel->setText(text);
    // processEvents and a short wait let the layout run before the positions are read again.
    QApplication::processEvents();
    QTest::qWait(20);
    QCOMPARE(form->Button1->mapTo(form.get(), QPoint(0, 0)), start);
    QCOMPARE(form->CancelButton->mapTo(form.get(), QPoint(0, 0)), cancel);
    QCOMPARE(form->HintLabel->height(), hintHeight);
  }
}

QTEST_MAIN(WindowGeometryTest)
#include "window_geometry_test.moc"
