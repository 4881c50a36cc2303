#include "form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThread>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

#include "appcore/address_book.h"
#include "appcore/converter_core.h"
#include "appcore/file_filter.h"
#include "appcore/planner_search.h"
#include "appcore/window_texts.h"
#include "application.h"
#include "convert/driver.h"
#include "convert/records.h"
#include "edb/edb.h"
#include "edb_list_view.h"
#include "messages.h"
#include "pane_text.h"
#include "text/windows1252.h"

namespace {

constexpr int kFullPathRole = Qt::UserRole;
// While a click or a conversion runs, the pane is redrawn at most this often,
// and shows less. The bar follows at most every kBusyProgressMs; the last
// position is shown when the work ends.
constexpr qint64 kBusyRedrawMs = 250;
constexpr qint64 kBusyProgressMs = 40;
constexpr qsizetype kBusyPaneLimit = qsizetype{64} * 1024;
// A changed planner folder is prepared for once the selection rests this long
// (walking through the tree with the arrow keys prepares nothing on the way).
constexpr int kPrepareAgainMs = 300;
// Room a desktop's window frame (title bar, borders) takes around the window.
constexpr int kFrameRoom = 40;
// The views keep room for a few lines however small the window gets.
constexpr int kViewMinimumHeight = 72;

const QString kGeometryKey = QStringLiteral("Window/Geometry");
const QString kPlannerKey = QStringLiteral("Folders/Planner");
const QString kSourceKey = QStringLiteral("Folders/Source");
const QString kKindKey = QStringLiteral("Source/Kind");
const QString kAdditionalWaypointsKey = QStringLiteral("Source/AdditionalWaypoints");

std::filesystem::path ToPath(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

// A text of the core (UTF-8) as the widgets show it.
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString Number(qint64 n) { return QLocale(QLocale::German).toString(n); }

// The first line of a message: its sentence, without the technical detail.
QString FirstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

QFrame* NewPanel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Raised);
  return panel;
}

QTreeView* NewFolderTree(QWidget* parent, QFileSystemModel* model) {
  auto* tree = new QTreeView(parent);
  tree->setModel(model);
  for (int column = 1; column < model->columnCount(); ++column) tree->hideColumn(column);
  tree->setHeaderHidden(true);
  // Names are never cut: the column is as wide as its longest name, and the
  // tree scrolls sideways where it is narrower (a scaled screen).
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree->setIndentation(tree->fontMetrics().height());
  // The whole file system, from its root: USB sticks and GPS devices under
  // /media and /run/media are reached like any other folder.
  tree->setRootIndex(QModelIndex());
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setMinimumHeight(kViewMinimumHeight);
  return tree;
}

// A hidden query list view as the window sets it: report view, read-only,
// whole-row selection, no columns.
edb::TEDBListView* NewHiddenListView(QWidget* parent, const char* name) {
  auto* view = new edb::TEDBListView(parent);
  view->setObjectName(name);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setColumnCount(0);
  view->hide();
  return view;
}

// `hidden`: hidden folders too (the route planner lives in ~/.wine).
QFileSystemModel* NewFolderModel(QObject* parent, bool hidden) {
  auto* model = new QFileSystemModel(parent);
  model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot |
                   (hidden ? QDir::Hidden : QDir::Filter(0)));
  // The trees follow folders made or removed while the window is open, and
  // never rename anything.
  model->setReadOnly(true);
  model->setRootPath(QDir::rootPath());
  return model;
}

// The nearest existing folder at or above `path`; empty when there is none.
QString ExistingFolder(QString path) {
  while (!path.isEmpty()) {
    if (QFileInfo(path).isDir()) return QDir(path).absolutePath();
    const QString parent = QFileInfo(path).path();
    if (parent == path) break;
    path = parent;
  }
  return {};
}

std::optional<appcore::SourceKind> KindOfFile(const QString& path) {
  return travoxa::SourceTypeOfFileName(QFileInfo(path).fileName().toStdString());
}

}  // namespace

FolderShower::FolderShower(QTreeView* tree, QFileSystemModel* model)
    : QObject(tree), tree_(tree), model_(model) {
  // The model reads folders in the background and sorts their rows after it
  // says so: each change scrolls again, once the event loop has it in place.
  const auto again = [this] {
    if (!folder_.isEmpty()) QTimer::singleShot(0, this, &FolderShower::Scroll);
  };
  connect(model_, &QFileSystemModel::directoryLoaded, this, again);
  connect(model_, &QAbstractItemModel::rowsInserted, this, again);
  connect(model_, &QAbstractItemModel::layoutChanged, this, again);
  tree_->viewport()->installEventFilter(this);
  tree_->verticalScrollBar()->installEventFilter(this);
  tree_->horizontalScrollBar()->installEventFilter(this);
  tree_->installEventFilter(this);
}

void FolderShower::Show(const QString& folder) {
  folder_ = folder;
  Scroll();
}

void FolderShower::Scroll() {
  if (folder_.isEmpty()) return;
  const QModelIndex index = model_->index(folder_);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  // Sideways too, as far as needed and no further: a deep folder's name may
  // begin near or beyond the tree's right edge.
  const QRect shown = tree_->visualRect(index);
  if (!shown.isValid()) return;
  const int name = tree_->fontMetrics().horizontalAdvance(index.data().toString()) +
                   tree_->iconSize().width() + tree_->fontMetrics().height();
  const int width = tree_->viewport()->width();
  int by = std::max(0, shown.left() + name - width);  // the name's end into view
  by = std::min(by, shown.left());                    // but never its beginning out
  if (shown.left() < 0) by = shown.left();
  if (by != 0) tree_->horizontalScrollBar()->setValue(tree_->horizontalScrollBar()->value() + by);
}

bool FolderShower::eventFilter(QObject* watched, QEvent* event) {
  // The user scrolls or clicks: the tree is theirs.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      folder_.clear();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

TForm1::TForm1(std::unique_ptr<appcore::MainWindowCore> core, QWidget* parent)
    : QWidget(parent), core_(std::move(core)) {
  setObjectName("Form1");
  setWindowTitle("travoxa");
  setAcceptDrops(true);
  core_->SetObserver(this);

  MenuBar = new QMenuBar(this);
  QMenu* fileMenu = MenuBar->addMenu("&Datei");
  OpenAction = fileMenu->addAction("&Öffnen…", this, &TForm1::OpenActionTriggered);
  OpenAction->setShortcut(QKeySequence::Open);
  OpenAction->setToolTip("Eine heruntergeladene Datei (GPX, ZIP mit GPX oder *.db) öffnen");
  ChooseFolderAction = fileMenu->addAction("Ordner &wählen…", this, &TForm1::ChooseFolderTriggered);
  ChooseFolderAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  ChooseFolderAction->setToolTip(
      "Den Ordner prog.mov des Routenplaners wählen; der Pfad kann auch eingetippt werden");
  fileMenu->addSeparator();
  QuitAction = fileMenu->addAction("&Beenden", this, &QWidget::close);
  QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* helpMenu = MenuBar->addMenu("&Hilfe");
  AboutAction = helpMenu->addAction("Über &travoxa", this, &TForm1::AboutActionTriggered);
  helpMenu->addAction("Über &Qt", qApp, &QApplication::aboutQt);

  Panel2 = NewPanel(this);
  Panel2->setObjectName("Panel2");
  Button1 = new QPushButton("Start &umwandeln", Panel2);
  Button1->setObjectName("Button1");
  Button1->setEnabled(false);
  Button1->setToolTip(
      "Die gewählte Datei in das vorbereitete Adressbuch umwandeln (Alt+U oder Strg+Eingabe)");
  CancelButton = new QPushButton("Abbrechen", Panel2);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setEnabled(false);
  CancelButton->setToolTip(
      "Das Umwandeln anhalten; das bisherige Adressbuch bleibt dann, wie es war");
  HintLabel = new QLabel(Panel2);
  HintLabel->setObjectName("HintLabel");
  HintLabel->setWordWrap(true);
  HintLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Two lines, whatever the text: the buttons beside it never move. A longer
  // text is shown whole in its tool tip.
  HintLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  HintLabel->setFixedHeight(2 * HintLabel->fontMetrics().lineSpacing() + 4);
  AdditionalWaypoints = new QCheckBox(Text(appcore::kAdditionalWaypointsLabel), this);
  AdditionalWaypoints->setObjectName("AdditionalWaypoints");
  AdditionalWaypoints->setChecked(true);
  AdditionalWaypoints->setToolTip(Text(appcore::kAdditionalWaypointsTip));
  auto* buttonRow = new QHBoxLayout(Panel2);
  buttonRow->addWidget(Button1, 0, Qt::AlignVCenter);
  buttonRow->addWidget(CancelButton, 0, Qt::AlignVCenter);
  buttonRow->addWidget(HintLabel, 1);

  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setAcceptDrops(false);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setToolTip("Der Inhalt der gewählten Datei");
  RichEdit1->setMinimumHeight(kViewMinimumHeight);
  QFont paneFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  paneFont.setPointSizeF(paneFont.pointSizeF() * 0.8);
  RichEdit1->setFont(paneFont);

  Panel1 = NewPanel(this);
  Panel1->setObjectName("Panel1");
  Label1 = new QLabel("Hier bitte den ", Panel1);
  Label3 = new QLabel("Ordner prog.mov im", Panel1);
  Label4 = new QLabel("Routenplanerverzeichnis einstellen", Panel1);
  plannerModel_ = NewFolderModel(this, true);
  ShellTreeView1 = NewFolderTree(Panel1, plannerModel_);
  ShellTreeView1->setObjectName("ShellTreeView1");
  ShellTreeView1->setToolTip(
      "Den Ordner prog.mov des Routenplaners wählen: dort entsteht das Adressbuch (F5 liest "
      "die Ordner neu)");
  PlannerPath = new QLineEdit(Panel1);
  PlannerPath->setObjectName("PlannerPath");
  PlannerPath->setReadOnly(true);
  PlannerPath->setPlaceholderText("kein Ordner gewählt");
  PlannerPath->setToolTip("Der gewählte Ordner prog.mov");
  ChooseFolderButton = new QPushButton("Ordner wählen…", Panel1);
  ChooseFolderButton->setObjectName("ChooseFolderButton");
  ChooseFolderButton->setToolTip(ChooseFolderAction->toolTip());
  connect(ChooseFolderButton, &QPushButton::clicked, this, &TForm1::ChooseFolderTriggered);
  auto* chosen = new QHBoxLayout;
  chosen->addWidget(PlannerPath, 1);
  chosen->addWidget(ChooseFolderButton);
  auto* left = new QVBoxLayout(Panel1);
  left->addWidget(Label1);
  left->addWidget(Label3);
  left->addWidget(Label4);
  left->addWidget(ShellTreeView1, 1);
  left->addLayout(chosen);

  Panel3 = NewPanel(this);
  Panel3->setObjectName("Panel3");
  Label5 = new QLabel("Hier bitte die ", Panel3);
  Label6 = new QLabel("herunter geladene Datei einstellen", Panel3);
  RadioButton1 = new QRadioButton("*.db-Datei", Panel3);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setChecked(true);
  RadioButton1->setToolTip("Eine Textliste von Caches (*.db) umwandeln");
  RadioButton2 = new QRadioButton("GPX-Datei", Panel3);
  RadioButton2->setObjectName("RadioButton2");
  RadioButton2->setToolTip(
      "Eine GPX-Datei von Geocaching oder Opencaching umwandeln, auch eine ZIP-Datei mit "
      "GPX-Dateien (Pocket Query)");
  sourceModel_ = NewFolderModel(this, false);
  ShellTreeView2 = NewFolderTree(Panel3, sourceModel_);
  ShellTreeView2->setObjectName("ShellTreeView2");
  ShellTreeView2->setToolTip("Den Ordner wählen, in den die Datei heruntergeladen wurde");
  ShellListView1 = new QListWidget(Panel3);
  ShellListView1->setObjectName("ShellListView1");
  ShellListView1->setViewMode(QListView::ListMode);
  ShellListView1->setResizeMode(QListView::Adjust);
  ShellListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The list never renames the user's downloads.
  ShellListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ShellListView1->setToolTip(
      "Die Datei anklicken (oder Eingabe drücken), um sie zu laden und das Adressbuch "
      "vorzubereiten");
  ShellListView1->installEventFilter(this);
  ShellListView1->setMinimumHeight(kViewMinimumHeight);
  auto* radios = new QHBoxLayout;
  radios->addWidget(RadioButton1);
  radios->addWidget(RadioButton2);
  radios->addStretch();
  auto* browse = new QHBoxLayout;
  browse->addWidget(ShellTreeView2, 1);
  browse->addWidget(ShellListView1, 1);
  auto* right = new QVBoxLayout(Panel3);
  right->addWidget(Label5);
  right->addWidget(Label6);
  right->addLayout(radios);
  right->addLayout(browse, 1);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setToolTip("Fortschritt des Ladens und des Umwandelns");
  Label2 = new QLabel("V 1.4", this);
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignRight);

  // The two list views name the first SQL text; only the first has handlers.
  EDBListView1 = NewHiddenListView(this, "EDBListView1");
  EDBListView1->core().SQLString = &EDBSQLStrings1;
  EDBListView1->OnListAddListItem = [this](edb::TEDBListView* sender, QTreeWidgetItem* item) {
    EDBListView1ListAddListItem(sender, item);
  };
  EDBListView1->OnListLoadComplete = [this](edb::TEDBListView* sender, int32_t count) {
    EDBListView1ListLoadComplete(sender, count);
  };
  EDBListView2 = NewHiddenListView(this, "EDBListView2");
  EDBListView2->core().SQLString = &EDBSQLStrings1;

  // The pane and the panels share the height; nothing asks for more than its
  // controls need, so the window fits small and scaled screens.
  auto* panels = new QHBoxLayout;
  panels->addWidget(Panel1, 1);
  panels->addWidget(Panel3, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(MenuBar);
  layout->addWidget(Panel2);
  layout->addWidget(RichEdit1, 2);
  layout->addLayout(panels, 3);
  // The option shares the bar's row: a row of its own would not fit the
  // smallest screens, and the status line beside the buttons keeps its room.
  auto* barRow = new QHBoxLayout;
  barRow->addWidget(ProgressBar1, 1);
  barRow->addWidget(AdditionalWaypoints);
  layout->addLayout(barRow);
  layout->addWidget(Label2);

  prepareAgain_.setSingleShot(true);
  prepareAgain_.setInterval(kPrepareAgainMs);
  connect(&prepareAgain_, &QTimer::timeout, this, [this] {
    if (chosenFile_.isEmpty() || Converting() || PlannerFolder().isEmpty()) return;
    if (PlannerFolder() == preparedPlanner_) return;
    if (!appcore::IsProgMovFolder(ToPath(PlannerFolder())) &&
        !confirmedFolders_.contains(PlannerFolder())) {
      SetHint(Text(appcore::HintNotProgMov(PlannerFolder().toStdString())));
      return;
    }
    LoadFile(chosenFile_);
  });

  plannerShown_ = new FolderShower(ShellTreeView1, plannerModel_);
  sourceShown_ = new FolderShower(ShellTreeView2, sourceModel_);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(CancelButton, &QPushButton::clicked, this, &TForm1::CancelButtonClick);
  connect(RadioButton1, &QRadioButton::clicked, this, &TForm1::RadioButton1Click);
  connect(RadioButton2, &QRadioButton::clicked, this, &TForm1::RadioButton2Click);
  connect(AdditionalWaypoints, &QCheckBox::toggled, this, &TForm1::AdditionalWaypointsToggled);
  connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TForm1::PlannerFolderChanged);
  connect(ShellTreeView2->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TForm1::SourceFolderChanged);
  // A mouse click loads the file. A double click is two clicks: its second half
  // reaches the file that was just loaded and is not loaded again.
  const auto clicked = [this](QListWidgetItem* item) {
    const QString file = item->data(kFullPathRole).toString();
    if (file == chosenFile_ && !preparedPlanner_.isEmpty() && sincePrepared_.isValid() &&
        sincePrepared_.elapsed() < QApplication::doubleClickInterval()) {
      return;
    }
    ShellListView1Click();
  };
  connect(ShellListView1, &QListWidget::itemClicked, this, clicked);
  connect(ShellListView1, &QListWidget::itemDoubleClicked, this, clicked);

  // The keyboard: Enter presses the focused button as Space does; Strg+Enter
  // starts the conversion from anywhere; F5 reads the folders anew.
  for (QPushButton* button : {Button1, CancelButton, ChooseFolderButton})
    button->installEventFilter(this);
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* start = new QAction(this);
    start->setShortcut(keys);
    start->setShortcutContext(Qt::WindowShortcut);
    connect(start, &QAction::triggered, this, &TForm1::Button1Click);
    addAction(start);
  }
  auto* refresh = new QAction(this);
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  refresh->setShortcutContext(Qt::WindowShortcut);
  connect(refresh, &QAction::triggered, this, &TForm1::RefreshTrees);
  addAction(refresh);
  // Focus is plain to see in the views, also with a style that hardly marks it.
  setStyleSheet(
      QStringLiteral("QTreeView:focus, QListView:focus, QPlainTextEdit:focus { "
                     "border: 2px solid palette(highlight); }"));

  FormCreate();
}

TForm1::~TForm1() {
  if (worker_ != nullptr) {
    cancelRequested_ = true;
    CancelCore();
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
  }
  StopPlannerSearch();
  core_->SetObserver(nullptr);
  core_->DiscardStaging();
  SaveGeometry();
}

void TForm1::SetDatabases(edb::TEDB* EDB1, edb::TEDB* EDB2) {
  EDBSQLStrings1.SetEDB(EDB1);
  EDBSQLStrings2.SetEDB(EDB2);
  EDBListView1->core().EDB = EDB1;
  EDBListView2->core().EDB = EDB2;
}

void TForm1::FormCreate() {
  // The engine formats and reads every number with "," itself, whatever the
  // locale says, so nothing process-wide is set here.
  core_->SetSourceKind(appcore::SourceKind::kTextDatabase);
  // The listing hosts of the web links; the defaults are those of the command line.
  const travoxa::ListingHosts defaults;
  QSettings settings;
  const QString gKey = "Links/G-Host";
  const QString oKey = "Links/O-Host";
  const QString gHost = settings.value(gKey, QString::fromStdString(defaults.g_host)).toString();
  const QString oHost = settings.value(oKey, QString::fromStdString(defaults.o_host)).toString();
  if (!settings.contains(gKey)) settings.setValue(gKey, gHost);
  if (!settings.contains(oKey)) settings.setValue(oKey, oHost);
  core_->SetListingHosts(gHost.toStdString(), oHost.toStdString());
  RestoreSettings();
  RefreshFileList();
  UpdateStartButton();
  SetHint(Text(appcore::HintAtStart(!PlannerFolder().isEmpty())));
  // No planner folder remembered: it is looked for once the window runs (the
  // places to look can still be set until then).
  if (PlannerFolder().isEmpty()) QTimer::singleShot(0, this, &TForm1::StartPlannerSearch);
}

void TForm1::RestoreSettings() {
  restoring_ = true;
  QSettings settings;
  if (settings.value(kKindKey).toString() == QLatin1String("gpx")) {
    RadioButton2->setChecked(true);
    core_->SetSourceKind(appcore::SourceKind::kGpx);
  }
  AdditionalWaypoints->setChecked(settings.value(kAdditionalWaypointsKey, true).toBool());
  ApplyAdditionalWaypoints();
  const QString planner = settings.value(kPlannerKey).toString();
  if (!planner.isEmpty() && QFileInfo(planner).isDir()) {
    SelectPlannerFolder(planner);
  } else {
    // A folder that is gone (a card taken out): open the tree where it was.
    const QString near = ExistingFolder(planner.isEmpty() ? QDir::homePath() : planner);
    if (!near.isEmpty()) ShowFolder(ShellTreeView1, near);
  }
  QString source = ExistingFolder(settings.value(kSourceKey).toString());
  if (source.isEmpty()) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    source = QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
  }
  SelectSourceFolder(source);

  const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
  if (geometry.isEmpty() || !restoreGeometry(geometry)) {
    // A comfortable size where the screen has room.
    resize(960, 720);
  }
  FitToScreen();
  restoring_ = false;
}

void TForm1::FitToScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  // Never more than the screen offers (a geometry kept from a larger screen,
  // a scaled desktop), leaving room for the window's frame.
  const QRect room = screen->availableGeometry();
  const QSize frame(kFrameRoom, kFrameRoom);
  const QSize size = this->size().boundedTo(room.size() - frame).expandedTo(minimumSizeHint());
  if (size != this->size()) resize(size);
  QRect placed(pos(), size + frame);
  if (!room.contains(placed)) {
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    move(placed.topLeft());
  }
}

void TForm1::SaveGeometry() {
  if (!shownOnce_) return;
  QSettings().setValue(kGeometryKey, saveGeometry());
}

void TForm1::RadioButton1Click() { SetKind(appcore::SourceKind::kTextDatabase); }

void TForm1::ApplyAdditionalWaypoints() {
  if (auto* converter = dynamic_cast<appcore::ConverterCore*>(core_.get()))
    converter->SetCachesOnly(!AdditionalWaypoints->isChecked());
}

void TForm1::AdditionalWaypointsToggled() {
  if (!restoring_) QSettings().setValue(kAdditionalWaypointsKey, AdditionalWaypoints->isChecked());
  ApplyAdditionalWaypoints();
  // A ZIP file prepared with the other choice is prepared again: its count
  // and its members follow the check box.
  const auto* converter = dynamic_cast<const appcore::ConverterCore*>(core_.get());
  if (!restoring_ && !Converting() && !preparedPlanner_.isEmpty() && converter != nullptr &&
      !converter->zip_members().empty())
    LoadFile(chosenFile_);
}

void TForm1::RadioButton2Click() { SetKind(appcore::SourceKind::kGpx); }

void TForm1::SetKind(appcore::SourceKind kind) {
  (kind == appcore::SourceKind::kGpx ? RadioButton2 : RadioButton1)->setChecked(true);
  core_->SetSourceKind(kind);
  if (!restoring_) QSettings().setValue(kKindKey, kind == appcore::SourceKind::kGpx ? "gpx" : "db");
  RefreshFileList();
  ForgetFileNotListed();
}

void TForm1::ShellListView1AddFolder(const QFileInfo& item, bool& CanAdd) {
  const QByteArray path = QFile::encodeName(item.absoluteFilePath());
  CanAdd = core_->AcceptsItem(
      std::string_view(path.constData(), static_cast<std::size_t>(path.size())), item.isDir());
}

void TForm1::RefreshFileList() {
  const QSignalBlocker blocker(ShellListView1);
  ShellListView1->clear();
  const QString folder = SourceFolder();
  if (folder.isEmpty()) return;
  QFileIconProvider icons;
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QFileInfo& entry : entries) {
    bool canAdd = false;
    ShellListView1AddFolder(entry, canAdd);
    if (!canAdd) continue;
    auto* item = new QListWidgetItem(icons.icon(entry), entry.fileName(), ShellListView1);
    item->setData(kFullPathRole, entry.absoluteFilePath());
    item->setToolTip(entry.absoluteFilePath());
    if (entry.absoluteFilePath() == chosenFile_) ShellListView1->setCurrentItem(item);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (auto* button = qobject_cast<QPushButton*>(watched);
      button != nullptr && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (button->isEnabled()) button->animateClick();
      return true;
    }
  }
  if (watched == ShellListView1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Strg+Enter is the window's: it starts the conversion.
    const bool plain = !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier);
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        ShellListView1->currentItem() != nullptr) {
      ShellListView1Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ShellListView1Click() {
  QListWidgetItem* item = ShellListView1->currentItem();
  if (item == nullptr) {
    SetHint(Text(appcore::HintChooseFileInList()));
    return;
  }
  LoadFile(item->data(kFullPathRole).toString());
}

void TForm1::OpenFile(const QString& path) {
  if (Converting()) return;
  const QFileInfo info(path);
  const QString name = Quoted(info.fileName().isEmpty() ? path : info.fileName());
  if (!info.isFile()) {
    ShowOutcome(appcore::Outcome::Warning({}).Because(appcore::Reason::kSourceUnreadable,
                                                      info.absoluteFilePath().toStdString()));
    return;
  }
  const std::optional<appcore::SourceKind> kind = KindOfFile(path);
  if (!kind) {
    ShowOutcome(appcore::Outcome::Warning({}).Because(appcore::Reason::kNotASource,
                                                      info.fileName().toStdString()));
    return;
  }
  SetKind(*kind);
  chosenFile_ = info.absoluteFilePath();
  SelectSourceFolder(info.absolutePath());
  // The list shows the folder's files (listed anew when the folder changed);
  // the file is selected there as a click would.
  for (int row = 0; row < ShellListView1->count(); ++row) {
    QListWidgetItem* item = ShellListView1->item(row);
    if (item->data(kFullPathRole).toString() == chosenFile_) ShellListView1->setCurrentItem(item);
  }
  LoadFile(info.absoluteFilePath());
}

void TForm1::OpenActionTriggered() {
  if (Converting()) return;
  QString start = SourceFolder();
  if (start.isEmpty()) start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QString file = QFileDialog::getOpenFileName(
      this, "Heruntergeladene Datei öffnen", start,
      "Geocache-Listen (*.gpx *.GPX *.zip *.ZIP *.db *.DB);;GPX-Dateien (*.gpx *.GPX *.zip "
      "*.ZIP);;*.db-Dateien (*.db *.DB);;Alle Dateien (*)");
  if (!file.isEmpty()) OpenFile(file);
}

void TForm1::AboutActionTriggered() {
  QMessageBox::about(
      this, "Über travoxa",
      QStringLiteral(
          "<h3>travoxa %1</h3>"
          "<p>Legt heruntergeladene Geocache-Listen (GPX-Dateien von Geocaching und "
          "Opencaching, *.db-Textlisten) als Adressbuch im Ordner prog.mov des Routenplaners "
          "an.</p>"
          "<p><b>Lizenzen</b><br>"
          "Qt %2: GNU Lesser General Public License, Version 3 (siehe „Hilfe – Über Qt“).<br>"
          "Die Sortiertabellen der Access-Indizes stammen aus Jackcess: Apache License, "
          "Version 2.0 (siehe die Datei NOTICE).</p>")
          .arg(QStringLiteral(TRAVOXA_VERSION), QString::fromLatin1(qVersion())));
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!Converting() && urls.size() == 1 && urls.front().isLocalFile())
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (Converting() || urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  // The drag ends first; loading may ask questions.
  const QString file = urls.front().toLocalFile();
  QMetaObject::invokeMethod(
      this, [this, file] { OpenFile(file); }, Qt::QueuedConnection);
}

void TForm1::LoadFile(const QString& file) {
  if (Converting()) return;
  prepareAgain_.stop();
  chosenFile_ = file;
  preparedPlanner_.clear();
  UpdateTitle();
  UpdateStartButton();
  const std::string name = FileName(file).toStdString();
  const QString planner = PlannerFolder();
  if (planner.isEmpty()) {
    core_->DiscardStaging();
    SetHint(Text(appcore::HintChosenWithoutPlanner(name)));
    return;
  }
  if (!ConfirmPlannerFolder(planner)) {
    core_->DiscardStaging();
    SetHint(Text(appcore::HintNotPreparedChoosePlanner(name)));
    return;
  }
  const QString dialect = dialectChoices_.value(file);
  auto* converter = dynamic_cast<appcore::ConverterCore*>(core_.get());
  if (converter != nullptr) converter->SetDialectOverride(dialect.toStdString());

  const appcore::SourceKind kind = Kind();
  const std::filesystem::path path = ToPath(file);
  const std::filesystem::path plannerPath = ToPath(planner);
  SetHint(Text(appcore::HintLoading(name)));
  const appcore::Outcome outcome = RunBusy([&] { return core_->Click(path, kind, plannerPath); });
  sincePrepared_.start();

  // A GPX file whose kind neither its letter nor its links and codes tell:
  // ask for its kind and load it again as that kind.
  if (converter != nullptr && kind == appcore::SourceKind::kGpx && dialect.isEmpty() &&
      (outcome.reason == appcore::Reason::kDialectUnknown ||
       outcome.reason == appcore::Reason::kDialectMixed)) {
    const QString choice =
        AskDialect(file, QString::fromStdString(text::Windows1252ToUtf8(core_->dialect_letter())),
                   outcome.reason == appcore::Reason::kDialectMixed);
    if (choice.isEmpty()) {
      SetHint(Text(appcore::HintDialectNotChosen(name)));
      UpdateStartButton();
      return;
    }
    dialectChoices_.insert(file, choice);
    LoadFile(file);
    return;
  }

  ShowOutcome(outcome);
  if (core_->start_enabled()) {
    preparedPlanner_ = planner;
    preparedKind_ = kind;
    const QString book = FromPath(appcore::AddressBookFolder(plannerPath, core_->base_name()));
    SetHint(Text(appcore::HintReady(
        name, book.toStdString(),
        converter != nullptr ? converter->zip_members() : std::vector<std::string>{})));
  } else {
    SetHint(
        Text(appcore::HintNotPreparedBecause(name, FirstLine(OutcomeText(outcome)).toStdString())));
  }
  UpdateStartButton();
}

QString TForm1::AskDialect(const QString& file, const QString& letter, bool mixed) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                  Text(appcore::DialectQuestion(FileName(file).toStdString())),
                  QMessageBox::NoButton, this);
  box.setInformativeText(Text(appcore::DialectQuestionDetail(letter.toStdString(), mixed)));
  QPushButton* g = box.addButton("Geocaching-Datei", QMessageBox::AcceptRole);
  QPushButton* o = box.addButton("Opencaching-Datei", QMessageBox::AcceptRole);
  box.addButton("Abbrechen", QMessageBox::RejectRole);
  box.setDefaultButton(g);
  box.exec();
  if (box.clickedButton() == g) return QStringLiteral("g");
  if (box.clickedButton() == o) return QStringLiteral("o");
  return {};
}

bool TForm1::ConfirmPlannerFolder(const QString& folder) {
  if (appcore::IsProgMovFolder(ToPath(folder)) || confirmedFolders_.contains(folder)) return true;
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                  Text(appcore::NotProgMovQuestion(folder.toStdString())), QMessageBox::NoButton,
                  this);
  box.setInformativeText(Text(appcore::NotProgMovQuestionDetail()));
  QPushButton* write = box.addButton("Trotzdem hierhin schreiben", QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton("Abbrechen", QMessageBox::RejectRole);
  box.setDefaultButton(cancel);
  box.exec();
  if (box.clickedButton() != write) return false;
  confirmedFolders_.insert(folder);
  return true;
}

void TForm1::PlannerFolderChanged() {
  if (!restoring_) QSettings().setValue(kPlannerKey, PlannerFolder());
  PlannerPath->setText(QDir::toNativeSeparators(PlannerFolder()));
  PlannerPath->setCursorPosition(
      static_cast<int>(PlannerPath->text().size()));  // the end: …/prog.mov
  PlannerPath->setToolTip(PlannerFolder().isEmpty() ? QStringLiteral("Der gewählte Ordner prog.mov")
                                                    : PlannerFolder());
  UpdateStartButton();
  if (chosenFile_.isEmpty()) {
    if (!PlannerFolder().isEmpty()) SetHint(Text(appcore::HintClickFile()));
    return;
  }
  // What was prepared belongs to the old folder; the chosen file is prepared
  // again for the new one.
  if (!preparedPlanner_.isEmpty() && preparedPlanner_ != PlannerFolder()) {
    core_->DiscardStaging();
    preparedPlanner_.clear();
    UpdateStartButton();
  }
  prepareAgain_.start();
}

void TForm1::SourceFolderChanged() {
  if (!restoring_) QSettings().setValue(kSourceKey, SourceFolder());
  RefreshFileList();
  ForgetFileNotListed();
}

void TForm1::ForgetFileNotListed() {
  if (chosenFile_.isEmpty() || Converting()) return;
  for (int row = 0; row < ShellListView1->count(); ++row)
    if (ShellListView1->item(row)->data(kFullPathRole).toString() == chosenFile_) return;
  // Another folder or kind: the file chosen before is out of sight, and so is
  // what was prepared for it.
  prepareAgain_.stop();
  core_->DiscardStaging();
  preparedPlanner_.clear();
  chosenFile_.clear();
  UpdateTitle();
  UpdateStartButton();
  SetHint(Text(appcore::HintAtStart(!PlannerFolder().isEmpty())));
}

void TForm1::UpdateStartButton() {
  const QString planner = PlannerFolder();
  Button1->setEnabled(!Converting() && core_->start_enabled() && !preparedPlanner_.isEmpty() &&
                      preparedPlanner_ == planner);
}

void TForm1::UpdateTitle() {
  setWindowTitle(chosenFile_.isEmpty() ? QStringLiteral("travoxa")
                                       : QStringLiteral("%1 – travoxa").arg(FileName(chosenFile_)));
}

QString TForm1::Hint() const { return HintLabel->text(); }

void TForm1::SetHint(const QString& text) {
  HintLabel->setText(text);
  HintLabel->setToolTip(text);
}

void TForm1::SetInputsEnabled(bool enabled) {
  Panel1->setEnabled(enabled);
  Panel3->setEnabled(enabled);
  AdditionalWaypoints->setEnabled(enabled);
  OpenAction->setEnabled(enabled);
  ChooseFolderAction->setEnabled(enabled);
}

void TForm1::ChooseFolderTriggered() {
  if (Converting()) return;
  QString start = PlannerFolder();
  if (start.isEmpty()) {
    const QString wine = QDir::home().filePath(".wine/drive_c");
    start = QFileInfo(wine).isDir() ? wine : QDir::homePath();
  }
  // Qt's own dialog: it shows hidden folders and takes a typed path.
  QFileDialog dialog(this, "Ordner prog.mov des Routenplaners wählen", start);
  dialog.setObjectName("ChooseFolderDialog");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Drives);
  dialog.setLabelText(QFileDialog::Accept, "Wählen");
  dialog.setLabelText(QFileDialog::Reject, "Abbrechen");
  dialog.setLabelText(QFileDialog::FileName, "Ordner:");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  StopPlannerSearch();
  SelectPlannerFolder(dialog.selectedFiles().front());
}

void TForm1::SetPlannerSearchPlaces(const QString& home, const QString& root) {
  searchHome_ = home;
  searchRoot_ = root;
}

void TForm1::StartPlannerSearch() {
  if (plannerSearch_ != nullptr || !PlannerFolder().isEmpty()) return;
  const QString home = searchHome_.isEmpty() ? QDir::homePath() : searchHome_;
  const std::vector<std::filesystem::path> starts =
      appcore::PlannerSearchStarts(ToPath(home), ToPath(searchRoot_));
  SetHint(
      "travoxa sucht den Ordner prog.mov des Routenplaners … Er kann auch links gewählt "
      "werden.");
  stopSearch_ = false;
  plannerSearch_ = QThread::create([this, starts] {
    QStringList found;
    for (const std::filesystem::path& folder :
         appcore::FindPlannerFolders(starts, {}, &stopSearch_))
      found << FromPath(folder);
    QMetaObject::invokeMethod(
        this, [this, found] { PlannerSearchDone(found); }, Qt::QueuedConnection);
  });
  plannerSearch_->setObjectName("prog.mov suchen");
  plannerSearch_->start(QThread::LowPriority);
}

void TForm1::StopPlannerSearch() {
  if (plannerSearch_ == nullptr) return;
  stopSearch_ = true;
  plannerSearch_->wait();
  delete plannerSearch_;
  plannerSearch_ = nullptr;
  // Its queued result finds the search gone and is dropped.
}

void TForm1::PlannerSearchDone(const QStringList& found) {
  if (plannerSearch_ == nullptr) return;  // stopped: the user chose meanwhile
  plannerSearch_->wait();
  delete plannerSearch_;
  plannerSearch_ = nullptr;
  const bool chosen = !PlannerFolder().isEmpty();
  if (!chosen && found.size() == 1) {
    SelectPlannerFolder(found.front());
    SetHint(Text(appcore::HintPlannerFound(found.front().toStdString())));
  } else if (!chosen && found.size() > 1) {
    QDialog dialog(this);
    dialog.setObjectName("PlannerChoiceDialog");
    dialog.setWindowTitle(QApplication::applicationName());
    auto* label = new QLabel(
        "travoxa hat mehrere Ordner prog.mov gefunden. Welcher gehört zum Routenplaner?", &dialog);
    label->setWordWrap(true);
    auto* list = new QListWidget(&dialog);
    list->setObjectName("PlannerChoices");
    list->addItems(found);
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("Wählen");
    buttons->button(QDialogButtonBox::Cancel)->setText("Keinen davon");
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted && list->currentItem() != nullptr &&
        PlannerFolder().isEmpty()) {
      const QString folder = list->currentItem()->text();
      SelectPlannerFolder(folder);
      SetHint(QStringLiteral("Der Ordner prog.mov %1 ist gewählt. Rechts die heruntergeladene "
                             "Datei anklicken.")
                  .arg(Quoted(folder)));
    }
  } else if (!chosen) {
    SetHint(
        "Kein Ordner prog.mov gefunden. Links den Ordner prog.mov des Routenplaners wählen "
        "(oder „Ordner wählen…“), rechts die heruntergeladene Datei anklicken.");
  }
  emit PlannerSearchFinished();
}

void TForm1::RefreshTrees() {
  // The models follow changes on their own where the system tells them; F5
  // reads the shown folders and the file list anew for the rest.
  for (QFileSystemModel* model : {plannerModel_, sourceModel_}) {
    const QString root = model->rootPath();
    model->setRootPath(QString());
    model->setRootPath(root);
  }
  RefreshFileList();
}

void TForm1::Button1Click() {
  if (Converting() || !Button1->isEnabled()) return;
  const appcore::SourceKind kind = preparedKind_;
  Button1->setEnabled(false);
  SetInputsEnabled(false);
  CancelButton->setEnabled(true);
  cancelRequested_ = false;
  conversionPlanner_ = preparedPlanner_;
  conversionBook_ =
      FromPath(appcore::AddressBookFolder(ToPath(preparedPlanner_), core_->base_name()));
  preparedPlanner_.clear();
  ProgressBar1->setTextVisible(true);
  ProgressBar1->setFormat(QString());
  SetHint(Text(appcore::HintConverting(FileName(chosenFile_).toStdString())));
  paneDirty_ = false;
  sinceRedraw_.start();
  sinceProgress_.start();
  workerRange_ = {-1, -1};
  QApplication::setOverrideCursor(Qt::BusyCursor);
  worker_ = QThread::create([this, kind] {
    try {
      workerOutcome_ = core_->Start(kind);
    } catch (const std::exception& error) {
      // The engine's errors end the conversion; their text is Windows-1252.
      workerOutcome_ = UnexpectedError(ErrorText(error.what()));
    }
  });
  worker_->setObjectName("Umwandeln");
  connect(worker_, &QThread::finished, this, &TForm1::ConversionEnded, Qt::QueuedConnection);
  worker_->start();
}

void TForm1::CancelButtonClick() {
  if (!Converting()) return;
  CancelButton->setEnabled(false);
  cancelRequested_ = true;
  SetHint(Text(appcore::HintCancelling()));
  CancelCore();
}

void TForm1::ConversionEnded() {
  if (worker_ == nullptr) return;
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  QApplication::restoreOverrideCursor();
  CancelButton->setEnabled(false);
  SetInputsEnabled(true);
  // The worker is gone: the core's state may be read directly again.
  ApplyProgress(core_->progress_minimum(), core_->progress_maximum(), core_->progress_position());
  ShowPane(kPaneLimit);
  const appcore::Outcome outcome = workerOutcome_;
  UpdateStartButton();
  if (closeAfterConversion_) {
    close();
    emit ConversionFinished();
    return;
  }
  if (closeQuestion_ != nullptr) {
    // The question whether to stop and quit is moot now: it is closed, and
    // its answer decides whether the result is shown or the window closes.
    resultAfterQuestion_ = outcome;
    closeQuestion_->reject();
    return;
  }
  ShowConversionResult(outcome);
  emit ConversionFinished();
}

void TForm1::ShowConversionResult(const appcore::Outcome& outcome) {
  const QString message = OutcomeText(outcome);
  if (!outcome.succeeded()) {
    // The kind chosen for the file was wrong: the next click asks again.
    if (outcome.reason == appcore::Reason::kNotOfChosenDialect) dialectChoices_.remove(chosenFile_);
    // Nothing was put in place: the bar and the status line say so, and the
    // box holds the one message, without any part of a success.
    ProgressBar1->setValue(ProgressBar1->minimum());
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setFormat(outcome.reason == appcore::Reason::kCancelled ? "Abgebrochen"
                                                                          : "Nicht umgewandelt");
    // A file that is damaged is downloaded again before a new try; otherwise
    // a new click on it tries again.
    const bool damaged = outcome.reason == appcore::Reason::kNothingConverted ||
                         outcome.reason == appcore::Reason::kNoLineConverted ||
                         outcome.reason == appcore::Reason::kNoWaypointBehindHeader ||
                         outcome.reason == appcore::Reason::kConversionError;
    SetHint(Text(appcore::HintNotConvertedBecause(FileName(chosenFile_).toStdString(),
                                                  FirstLine(message).toStdString(), damaged)));
    ShowOutcome(outcome);
    return;
  }
  // A finished run leaves the bar full.
  const int total = ProgressBar1->maximum();
  ProgressBar1->setValue(total);
  ProgressBar1->setFormat(QStringLiteral("%1 von %2 Caches").arg(Number(total), Number(total)));
  const std::string file_name = FileName(chosenFile_).toStdString();
  SetHint(Text(outcome.reason == appcore::Reason::kRowsRefused
                   ? appcore::HintDoneWithRowsRefused(file_name)
                   : appcore::HintDone(file_name)));

  // The first line is the outcome's message; then what was written where.
  const auto* converter = dynamic_cast<const appcore::ConverterCore*>(core_.get());
  const bool everyRow = outcome.reason == appcore::Reason::kNone && converter != nullptr;
  const qint64 caches = everyRow ? converter->last_result().statements / 2 : 0;
  const QString text = Text(appcore::ConversionSummary(
      message.toStdString(), everyRow, caches, conversionBook_.toStdString(),
      QFileInfo(conversionBook_).completeBaseName().toStdString()));
  QMessageBox box(
      outcome.reason == appcore::Reason::kNone ? QMessageBox::Information : QMessageBox::Warning,
      QApplication::applicationName(), text, QMessageBox::Ok, this);
  QPushButton* openFolder = box.addButton("Ordner prog.mov öffnen", QMessageBox::ActionRole);
  openFolder->setToolTip(QStringLiteral("%1 im Dateimanager zeigen").arg(conversionPlanner_));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  if (box.clickedButton() == openFolder) OpenPlannerFolder(conversionPlanner_);
}

void TForm1::OpenPlannerFolder(const QString& folder) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) return;
  // No file manager answers: the path is shown to be copied.
  QMessageBox box(QMessageBox::Information, QApplication::applicationName(),
                  "Es ist kein Dateimanager eingerichtet, der den Ordner öffnen kann. Der Ordner "
                  "prog.mov ist:",
                  QMessageBox::Ok, this);
  box.setInformativeText(folder);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (Converting()) {
    event->ignore();
    if (closeAfterConversion_) return;
    if (closeQuestion_ != nullptr) return;
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    appcore::kConvertingOnClose, QMessageBox::NoButton, this);
    box.setInformativeText(appcore::kConvertingOnCloseDetail);
    QPushButton* stop = box.addButton("Abbrechen und beenden", QMessageBox::AcceptRole);
    QPushButton* go_on = box.addButton("Weiter umwandeln", QMessageBox::RejectRole);
    box.setDefaultButton(go_on);
    closeQuestion_ = &box;
    box.exec();
    closeQuestion_ = nullptr;
    const bool quit = box.clickedButton() == stop;
    if (Converting()) {
      if (!quit) return;
      closeAfterConversion_ = true;
      CancelButtonClick();
      return;
    }
    // The conversion ended while the question was open; its result waited.
    if (quit) {
      resultAfterQuestion_.reset();
      close();
      emit ConversionFinished();
      return;
    }
    if (resultAfterQuestion_) {
      const appcore::Outcome outcome = *resultAfterQuestion_;
      resultAfterQuestion_.reset();
      ShowConversionResult(outcome);
      emit ConversionFinished();
    }
    return;
  }
  // An address book prepared but not converted is given up.
  core_->DiscardStaging();
  preparedPlanner_.clear();
  UpdateStartButton();
  SaveGeometry();
  event->accept();
}

void TForm1::showEvent(QShowEvent* event) {
  shownOnce_ = true;
  QWidget::showEvent(event);
}

void TForm1::EDBListView1ListAddListItem(edb::TEDBListView* Sender, QTreeWidgetItem* Item) {
  // Even rows are drawn on silver; the bar counts the rows out of the records.
  const edb::ProgressUpdate update =
      edb::AlternateRowsAndProgress(EDBListView1->core(), Sender->indexOfTopLevelItem(Item));
  ProgressBar1->setMaximum(update.Maximum);
  SetProgressPosition(update.Position);
}

void TForm1::EDBListView1ListLoadComplete(edb::TEDBListView*, int32_t ListCount) {
  SetProgressPosition(ListCount);
}

template <typename Work>
appcore::Outcome TForm1::RunBusy(Work work) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  busy_ = true;
  paneDirty_ = false;
  sinceRedraw_.start();
  sinceProgress_.start();
  ProgressBar1->setTextVisible(false);
  appcore::Outcome outcome;
  try {
    outcome = work();
  } catch (const std::exception& error) {
    // The engine's errors end the handler; their text is Windows-1252.
    outcome = UnexpectedError(ErrorText(error.what()));
  }
  busy_ = false;
  ApplyProgress(core_->progress_minimum(), core_->progress_maximum(), core_->progress_position());
  // The pane shows the source in its own encoding, decided on what it shows.
  paneUtf8_ = LooksLikeUtf8(core_->pane_prefix(static_cast<std::size_t>(kPaneLimit)));
  ShowPane(kPaneLimit);
  QApplication::restoreOverrideCursor();
  return outcome;
}

void TForm1::ShowOutcome(const appcore::Outcome& outcome) {
  const QString text = OutcomeText(outcome);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (outcome.box) {
    case appcore::Outcome::Box::kNone:
      return;
    case appcore::Outcome::Box::kError:
      ShowErrorBox(this, text);
      return;
    case appcore::Outcome::Box::kWarning:
      icon = QMessageBox::Warning;
      break;
    case appcore::Outcome::Box::kInformation:
      icon = QMessageBox::Information;
      break;
  }
  QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, this);
  box.exec();
}

QString TForm1::PlannerFolder() const {
  const QModelIndex index = ShellTreeView1->selectionModel()->currentIndex();
  return index.isValid() ? plannerModel_->filePath(index) : QString();
}

QString TForm1::SourceFolder() const {
  const QModelIndex index = ShellTreeView2->selectionModel()->currentIndex();
  return index.isValid() ? sourceModel_->filePath(index) : QString();
}

void TForm1::SelectPlannerFolder(const QString& path) {
  const QString folder = QDir(path).absolutePath();
  ShellTreeView1->setCurrentIndex(plannerModel_->index(folder));
  ShowFolder(ShellTreeView1, folder);
}

void TForm1::SelectSourceFolder(const QString& path) {
  const QString folder = QDir(path).absolutePath();
  ShellTreeView2->setCurrentIndex(sourceModel_->index(folder));
  ShowFolder(ShellTreeView2, folder);
}

void TForm1::ShowFolder(QTreeView* tree, const QString& folder) {
  (tree == ShellTreeView1 ? plannerShown_ : sourceShown_)->Show(folder);
}

appcore::SourceKind TForm1::Kind() const {
  return RadioButton1->isChecked() ? appcore::SourceKind::kTextDatabase : appcore::SourceKind::kGpx;
}

bool TForm1::OnWorkerThread() const { return QThread::currentThread() != thread(); }

void TForm1::ProgressChanged(int minimum, int maximum, int position) {
  if (OnWorkerThread()) {
    // Many times a second from the conversion: passed on a few times a second.
    // The worker compares with the range it passed on last, never the widget's.
    const bool sameRange = minimum == workerRange_.first && maximum == workerRange_.second;
    if (sameRange && sinceProgress_.elapsed() < kBusyProgressMs) return;
    workerRange_ = {minimum, maximum};
    sinceProgress_.restart();
    QMetaObject::invokeMethod(
        this, [this, minimum, maximum, position] { ApplyProgress(minimum, maximum, position); },
        Qt::QueuedConnection);
    return;
  }
  const bool sameRange = minimum == ProgressBar1->minimum() && maximum == ProgressBar1->maximum();
  if (busy_ && sameRange && sinceProgress_.elapsed() < kBusyProgressMs) return;
  sinceProgress_.restart();
  ApplyProgress(minimum, maximum, position);
}

void TForm1::ApplyProgress(int minimum, int maximum, int position) {
  ProgressBar1->setRange(minimum, maximum);
  SetProgressPosition(position);
  if (Converting()) {
    ProgressBar1->setFormat(
        QStringLiteral("%1 von %2 Caches").arg(Number(ProgressBar1->value()), Number(maximum)));
  }
}

void TForm1::SetProgressPosition(int position) {
  ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TForm1::PaneChanged() {
  if (OnWorkerThread()) {
    // The core's text belongs to the worker: the shown beginning is copied here
    // and handed to the window's thread.
    if (sinceRedraw_.elapsed() < kBusyRedrawMs) return;
    sinceRedraw_.restart();
    const QString text = PaneText(core_->pane_prefix(static_cast<std::size_t>(kBusyPaneLimit)),
                                  core_->pane_size(), kBusyPaneLimit, paneUtf8_);
    QMetaObject::invokeMethod(
        this, [this, text] { RichEdit1->setPlainText(text); }, Qt::QueuedConnection);
    return;
  }
  if (!busy_) {
    ShowPane(kPaneLimit);
    return;
  }
  paneDirty_ = true;
  if (sinceRedraw_.elapsed() >= kBusyRedrawMs) {
    ShowPane(kBusyPaneLimit);
    RichEdit1->repaint();
    sinceRedraw_.restart();
  }
}

void TForm1::ShowPane(qsizetype limit) {
  const auto shown = static_cast<std::size_t>(limit);
  RichEdit1->setPlainText(
      PaneText(core_->pane_prefix(shown), core_->pane_size(), limit, paneUtf8_));
  paneDirty_ = false;
}

void TForm1::StartEnabledChanged(bool) {
  if (OnWorkerThread()) {
    QMetaObject::invokeMethod(
        this, [this] { UpdateStartButton(); }, Qt::QueuedConnection);
    return;
  }
  UpdateStartButton();
}

void TForm1::CancelCore() { core_->Cancel(); }
