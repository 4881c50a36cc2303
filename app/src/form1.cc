#include "form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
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
#include <QKeyEvent>
#include <QLabel>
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
constexpr qsizetype kBusyPaneLimit = 64 * 1024;
// A changed planner folder is prepared for once the selection rests this long
// (walking through the tree with the arrow keys prepares nothing on the way).
constexpr int kPrepareAgainMs = 300;
// Room a desktop's window frame (title bar, borders) takes around the window.
constexpr int kFrameRoom = 40;
// The views keep room for a few lines however small the window gets.
constexpr int kViewMinimumHeight = 80;

const QString kGeometryKey = QStringLiteral("Window/Geometry");
const QString kPlannerKey = QStringLiteral("Folders/Planner");
const QString kSourceKey = QStringLiteral("Folders/Source");
const QString kKindKey = QStringLiteral("Source/Kind");

std::filesystem::path ToPath(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

QString Number(qint64 n) { return QLocale(QLocale::German).toString(n); }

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

QFileSystemModel* NewFolderModel(QObject* parent) {
  auto* model = new QFileSystemModel(parent);
  model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  // The trees are not refreshed on their own, and never rename anything.
  model->setOption(QFileSystemModel::DontWatchForChanges, true);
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
  tree_->scrollTo(model_->index(folder_), QAbstractItemView::PositionAtCenter);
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
  OpenAction->setToolTip("Eine heruntergeladene Datei (GPX oder *.db) öffnen");
  fileMenu->addSeparator();
  QuitAction = fileMenu->addAction("&Beenden", this, &QWidget::close);
  QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* helpMenu = MenuBar->addMenu("&Hilfe");
  AboutAction = helpMenu->addAction("Über &travoxa", this, &TForm1::AboutActionTriggered);
  helpMenu->addAction("Über &Qt", qApp, &QApplication::aboutQt);

  Panel2 = NewPanel(this);
  Panel2->setObjectName("Panel2");
  Button1 = new QPushButton("Start umwandeln", Panel2);
  Button1->setObjectName("Button1");
  Button1->setEnabled(false);
  Button1->setToolTip("Die gewählte Datei in das vorbereitete Adressbuch umwandeln");
  CancelButton = new QPushButton("Abbrechen", Panel2);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setEnabled(false);
  CancelButton->setToolTip(
      "Das Umwandeln anhalten; das bisherige Adressbuch bleibt dann, wie es war");
  HintLabel = new QLabel(Panel2);
  HintLabel->setObjectName("HintLabel");
  HintLabel->setWordWrap(true);
  HintLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* buttonRow = new QHBoxLayout(Panel2);
  buttonRow->addWidget(Button1);
  buttonRow->addWidget(CancelButton);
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
  plannerModel_ = NewFolderModel(this);
  ShellTreeView1 = NewFolderTree(Panel1, plannerModel_);
  ShellTreeView1->setObjectName("ShellTreeView1");
  ShellTreeView1->setToolTip(
      "Den Ordner prog.mov des Routenplaners wählen: dort entsteht das Adressbuch");
  auto* left = new QVBoxLayout(Panel1);
  left->addWidget(Label1);
  left->addWidget(Label3);
  left->addWidget(Label4);
  left->addWidget(ShellTreeView1, 1);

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
  RadioButton2->setToolTip("Eine GPX-Datei von Geocaching oder Opencaching umwandeln");
  sourceModel_ = NewFolderModel(this);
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
  layout->addWidget(ProgressBar1);
  layout->addWidget(Label2);

  prepareAgain_.setSingleShot(true);
  prepareAgain_.setInterval(kPrepareAgainMs);
  connect(&prepareAgain_, &QTimer::timeout, this, [this] {
    if (chosenFile_.isEmpty() || Converting() || PlannerFolder().isEmpty()) return;
    if (PlannerFolder() == preparedPlanner_) return;
    if (!appcore::IsProgMovFolder(ToPath(PlannerFolder())) &&
        !confirmedFolders_.contains(PlannerFolder())) {
      SetHint(QStringLiteral("Der gewählte Ordner %1 heißt nicht prog.mov. Bitte links den Ordner "
                             "prog.mov des Routenplaners wählen, oder die Datei noch einmal "
                             "anklicken, um trotzdem hierhin zu schreiben.")
                  .arg(Quoted(PlannerFolder())));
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
  SetHint(PlannerFolder().isEmpty()
              ? QStringLiteral("Links den Ordner prog.mov des Routenplaners wählen, rechts die "
                               "heruntergeladene Datei anklicken.")
              : QStringLiteral("Rechts die heruntergeladene Datei anklicken."));
}

void TForm1::RestoreSettings() {
  restoring_ = true;
  QSettings settings;
  if (settings.value(kKindKey).toString() == QLatin1String("gpx")) {
    RadioButton2->setChecked(true);
    core_->SetSourceKind(appcore::SourceKind::kGpx);
  }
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

void TForm1::RadioButton2Click() { SetKind(appcore::SourceKind::kGpx); }

void TForm1::SetKind(appcore::SourceKind kind) {
  (kind == appcore::SourceKind::kGpx ? RadioButton2 : RadioButton1)->setChecked(true);
  core_->SetSourceKind(kind);
  if (!restoring_) QSettings().setValue(kKindKey, kind == appcore::SourceKind::kGpx ? "gpx" : "db");
  RefreshFileList();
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
  if (watched == ShellListView1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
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
    SetHint("Bitte rechts in der Liste eine Datei anklicken.");
    return;
  }
  LoadFile(item->data(kFullPathRole).toString());
}

void TForm1::OpenFile(const QString& path) {
  if (Converting()) return;
  const QFileInfo info(path);
  const QString name = Quoted(info.fileName().isEmpty() ? path : info.fileName());
  if (!info.isFile()) {
    ShowOutcome(appcore::Outcome::Warning(
                    QStringLiteral("Die Datei %1 gibt es nicht (oder sie ist ein Ordner). Bitte "
                                   "eine heruntergeladene GPX- oder *.db-Datei wählen.")
                        .arg(Quoted(info.absoluteFilePath()))
                        .toStdString()),
                QString());
    return;
  }
  const std::optional<appcore::SourceKind> kind = KindOfFile(path);
  if (!kind) {
    ShowOutcome(appcore::Outcome::Warning(
                    QStringLiteral("Die Datei %1 ist weder eine GPX-Datei (*.gpx) noch eine "
                                   "*.db-Datei. travoxa wandelt nur diese beiden Arten um; bitte "
                                   "eine solche Datei wählen.")
                        .arg(name)
                        .toStdString()),
                QString());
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
      "Geocache-Listen (*.gpx *.GPX *.db *.DB);;GPX-Dateien (*.gpx *.GPX);;*.db-Dateien (*.db "
      "*.DB);;Alle Dateien (*)");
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
  const QString name = Quoted(FileName(file));
  const QString planner = PlannerFolder();
  if (planner.isEmpty()) {
    core_->DiscardStaging();
    SetHint(QStringLiteral("Die Datei %1 ist gewählt. Jetzt links den Ordner prog.mov des "
                           "Routenplaners wählen; dann wird sie vorbereitet.")
                .arg(name));
    return;
  }
  if (!ConfirmPlannerFolder(planner)) {
    core_->DiscardStaging();
    SetHint(QStringLiteral("Die Datei %1 wurde nicht vorbereitet. Bitte links den Ordner "
                           "prog.mov des Routenplaners wählen.")
                .arg(name));
    return;
  }
  const QString dialect = dialectChoices_.value(file);
  auto* converter = dynamic_cast<appcore::ConverterCore*>(core_.get());
  if (converter != nullptr) converter->SetDialectOverride(dialect.toStdString());

  const appcore::SourceKind kind = Kind();
  const std::filesystem::path path = ToPath(file);
  const std::filesystem::path plannerPath = ToPath(planner);
  SetHint(QStringLiteral("%1 wird geladen …").arg(name));
  const appcore::Outcome outcome = RunBusy([&] { return core_->Click(path, kind, plannerPath); });
  sincePrepared_.start();

  // A GPX file whose kind neither its letter nor its links and codes tell:
  // ask for its kind and load it again as that kind.
  if (converter != nullptr && kind == appcore::SourceKind::kGpx && dialect.isEmpty() &&
      outcome.refusal != appcore::Outcome::Refusal::kNone) {
    const QString choice =
        AskDialect(file, QString::fromStdString(text::Windows1252ToUtf8(core_->dialect_letter())),
                   outcome.refusal == appcore::Outcome::Refusal::kDialectMixed);
    if (choice.isEmpty()) {
      SetHint(QStringLiteral("Die Art der Datei %1 wurde nicht gewählt; sie wird nicht "
                             "umgewandelt. Zum Wählen die Datei noch einmal anklicken.")
                  .arg(name));
      UpdateStartButton();
      return;
    }
    dialectChoices_.insert(file, choice);
    LoadFile(file);
    return;
  }

  ShowOutcome(outcome, QStringLiteral("Die Datei %1 konnte nicht geladen und vorbereitet "
                                      "werden. Bitte die Meldung unten prüfen und die Datei "
                                      "dann noch einmal anklicken.")
                           .arg(name));
  if (core_->start_enabled()) {
    preparedPlanner_ = planner;
    preparedKind_ = kind;
    const QString book = FromPath(appcore::AddressBookFolder(plannerPath, core_->base_name()));
    SetHint(QStringLiteral("Bereit: %1 wird in das Adressbuch %2 umgewandelt. Jetzt „Start "
                           "umwandeln“ drücken.")
                .arg(name, Quoted(book)));
  } else {
    SetHint(QStringLiteral("Die Datei %1 wurde nicht vorbereitet.").arg(name));
  }
  UpdateStartButton();
}

QString TForm1::AskDialect(const QString& file, const QString& letter, bool mixed) {
  QMessageBox box(
      QMessageBox::Question, QApplication::applicationName(),
      QStringLiteral("Von welcher Seite stammt die Datei %1?").arg(Quoted(FileName(file))),
      QMessageBox::NoButton, this);
  const QString which =
      letter.isEmpty() ? QString() : QStringLiteral(" (Kennbuchstabe %1)").arg(Quoted(letter));
  box.setInformativeText(
      mixed ? QStringLiteral("Die Datei enthält Wegpunkte von Geocaching und von Opencaching. "
                             "Bitte die Art der Datei wählen: sie wird dann so umgewandelt.")
            : QStringLiteral("travoxa erkennt die Art der GPX-Datei nicht%1. Bitte "
                             "die Art der Datei wählen: sie wird dann so umgewandelt.")
                  .arg(which));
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
  QMessageBox box(
      QMessageBox::Question, QApplication::applicationName(),
      QStringLiteral("Der gewählte Ordner %1 heißt nicht prog.mov.").arg(Quoted(folder)),
      QMessageBox::NoButton, this);
  box.setInformativeText(
      "Der Routenplaner liest Adressbücher nur aus seinem Ordner prog.mov; ein Adressbuch in "
      "diesem Ordner sieht er nicht. Trotzdem hierhin schreiben?");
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
  UpdateStartButton();
  if (chosenFile_.isEmpty()) {
    if (!PlannerFolder().isEmpty()) SetHint("Rechts die heruntergeladene Datei anklicken.");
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

void TForm1::SetHint(const QString& text) { HintLabel->setText(text); }

void TForm1::SetInputsEnabled(bool enabled) {
  Panel1->setEnabled(enabled);
  Panel3->setEnabled(enabled);
  OpenAction->setEnabled(enabled);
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
  SetHint(QStringLiteral("%1 wird umgewandelt …").arg(Quoted(FileName(chosenFile_))));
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
      workerOutcome_ = appcore::Outcome::Error(ErrorText(error.what()).toStdString());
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
  SetHint("Das Umwandeln wird abgebrochen …");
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
  ShowConversionResult(outcome);
  emit ConversionFinished();
}

void TForm1::ShowConversionResult(const appcore::Outcome& outcome) {
  const QString name = Quoted(FileName(chosenFile_));
  const bool finished = !cancelRequested_ && (outcome.box == appcore::Outcome::Box::kInformation ||
                                              outcome.box == appcore::Outcome::Box::kWarning);
  if (!finished) {
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(ProgressBar1->minimum());
    SetHint(QStringLiteral("Nicht umgewandelt. Zum neuen Versuch die Datei %1 noch einmal "
                           "anklicken.")
                .arg(name));
    ShowOutcome(outcome, QStringLiteral("Beim Umwandeln von %1 ist ein Fehler aufgetreten. Bitte "
                                        "die Meldung unten prüfen, die Datei dann noch einmal "
                                        "anklicken und neu umwandeln.")
                             .arg(name));
    return;
  }
  // A finished run leaves the bar full.
  const int total = ProgressBar1->maximum();
  ProgressBar1->setValue(total);
  ProgressBar1->setFormat(QStringLiteral("%1 von %2 Caches").arg(Number(total), Number(total)));
  SetHint(QStringLiteral("Fertig. Zum erneuten Umwandeln die Datei %1 noch einmal anklicken.")
              .arg(name));

  // The first line is the engine's message; then what was written where.
  QString text = QString::fromStdString(outcome.text);
  const auto* converter = dynamic_cast<const appcore::ConverterCore*>(core_.get());
  if (outcome.box == appcore::Outcome::Box::kInformation && converter != nullptr) {
    const qint64 caches = converter->last_result().statements / 2;
    text += QStringLiteral("\n\n%1 %2 in das Adressbuch %3 geschrieben.")
                .arg(Number(caches), caches == 1 ? "Cache wurde" : "Caches wurden",
                     Quoted(conversionBook_));
  } else {
    text += QStringLiteral("\n\nAdressbuch: %1").arg(Quoted(conversionBook_));
  }
  text += QStringLiteral("\nDen Routenplaner starten: die Caches stehen im Adressbuch %1.")
              .arg(Quoted(QFileInfo(conversionBook_).completeBaseName()));
  QMessageBox box(outcome.box == appcore::Outcome::Box::kInformation ? QMessageBox::Information
                                                                     : QMessageBox::Warning,
                  QApplication::applicationName(), text, QMessageBox::Ok, this);
  QPushButton* openFolder = box.addButton("Ordner prog.mov öffnen", QMessageBox::ActionRole);
  openFolder->setToolTip(QStringLiteral("%1 im Dateimanager zeigen").arg(conversionPlanner_));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  if (box.clickedButton() == openFolder)
    QDesktopServices::openUrl(QUrl::fromLocalFile(conversionPlanner_));
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (Converting()) {
    event->ignore();
    if (closeAfterConversion_) return;
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    "Die Umwandlung läuft noch. Abbrechen und travoxa beenden?",
                    QMessageBox::NoButton, this);
    box.setInformativeText("Beim Abbrechen bleibt das bisherige Adressbuch unverändert.");
    QPushButton* stop = box.addButton("Abbrechen und beenden", QMessageBox::AcceptRole);
    QPushButton* go_on = box.addButton("Weiter umwandeln", QMessageBox::RejectRole);
    box.setDefaultButton(go_on);
    box.exec();
    if (box.clickedButton() != stop || !Converting()) return;
    closeAfterConversion_ = true;
    CancelButtonClick();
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
    outcome = appcore::Outcome::Error(ErrorText(error.what()).toStdString());
  }
  busy_ = false;
  ApplyProgress(core_->progress_minimum(), core_->progress_maximum(), core_->progress_position());
  // The pane shows the source in its own encoding, decided on what it shows.
  paneUtf8_ = LooksLikeUtf8(core_->pane_prefix(static_cast<std::size_t>(kPaneLimit)));
  ShowPane(kPaneLimit);
  QApplication::restoreOverrideCursor();
  return outcome;
}

void TForm1::ShowOutcome(const appcore::Outcome& outcome, const QString& lead) {
  const QString text = GermanMessage(lead, QString::fromStdString(outcome.text));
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
