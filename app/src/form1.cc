#include "form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "application.h"
#include "convert/records.h"
#include "edb/edb.h"
#include "edb_list_view.h"
#include "pane_text.h"

namespace {

constexpr int kFullPathRole = Qt::UserRole;
// While a handler runs, the pane is redrawn at most this often, and shows less.
// The bar follows at most every kBusyProgressMs; the last position is shown when
// the handler ends.
constexpr qint64 kBusyRedrawMs = 250;
constexpr qint64 kBusyProgressMs = 40;
constexpr qsizetype kBusyPaneLimit = 64 * 1024;

std::filesystem::path ToPath(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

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
  tree->setMinimumSize(260, 260);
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
  // The trees are not refreshed on their own.
  model->setOption(QFileSystemModel::DontWatchForChanges, true);
  model->setReadOnly(true);
  model->setRootPath(QDir::rootPath());
  return model;
}

}  // namespace

TForm1::TForm1(std::unique_ptr<appcore::MainWindowCore> core, QWidget* parent)
    : QWidget(parent), core_(std::move(core)) {
  setObjectName("Form1");
  setWindowTitle("travoxa");
  core_->SetObserver(this);

  Panel2 = NewPanel(this);
  Panel2->setObjectName("Panel2");
  Button1 = new QPushButton("Start umwandeln", Panel2);
  Button1->setObjectName("Button1");
  Button1->setEnabled(false);
  auto* buttonRow = new QHBoxLayout(Panel2);
  buttonRow->addWidget(Button1);
  buttonRow->addStretch();

  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setMinimumSize(833, 185);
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
  RadioButton2 = new QRadioButton("GPX-Datei", Panel3);
  RadioButton2->setObjectName("RadioButton2");
  sourceModel_ = NewFolderModel(this);
  ShellTreeView2 = NewFolderTree(Panel3, sourceModel_);
  ShellTreeView2->setObjectName("ShellTreeView2");
  ShellTreeView2->setRootIndex(sourceModel_->index(QDir::homePath()));
  ShellListView1 = new QListWidget(Panel3);
  ShellListView1->setObjectName("ShellListView1");
  ShellListView1->setViewMode(QListView::ListMode);
  ShellListView1->setResizeMode(QListView::Adjust);
  ShellListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ShellListView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
  ShellListView1->setMinimumSize(260, 260);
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

  auto* panels = new QHBoxLayout;
  panels->addWidget(Panel1, 1);
  panels->addWidget(Panel3, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel2);
  layout->addWidget(RichEdit1);
  layout->addLayout(panels, 1);
  layout->addWidget(ProgressBar1);
  layout->addWidget(Label2);

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(RadioButton1, &QRadioButton::clicked, this, &TForm1::RadioButton1Click);
  connect(RadioButton2, &QRadioButton::clicked, this, &TForm1::RadioButton2Click);
  connect(ShellTreeView2->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TForm1::RefreshFileList);
  connect(ShellListView1, &QListWidget::itemClicked, this, &TForm1::ShellListView1Click);
  connect(ShellListView1, &QListWidget::itemChanged, this, &TForm1::RenameListedFile);

  FormCreate();
  adjustSize();
}

TForm1::~TForm1() { core_->SetObserver(nullptr); }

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
  // The two listing hosts are the only settings kept; the defaults are those of
  // the command line.
  const travoxa::ListingHosts defaults;
  QSettings settings;
  const QString gKey = "Links/G-Host";
  const QString oKey = "Links/O-Host";
  const QString gHost = settings.value(gKey, QString::fromStdString(defaults.g_host)).toString();
  const QString oHost = settings.value(oKey, QString::fromStdString(defaults.o_host)).toString();
  if (!settings.contains(gKey)) settings.setValue(gKey, gHost);
  if (!settings.contains(oKey)) settings.setValue(oKey, oHost);
  core_->SetListingHosts(gHost.toStdString(), oHost.toStdString());
  RefreshFileList();
}

void TForm1::RadioButton1Click() {
  core_->SetSourceKind(appcore::SourceKind::kTextDatabase);
  RefreshFileList();
}

void TForm1::RadioButton2Click() {
  core_->SetSourceKind(appcore::SourceKind::kGpx);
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
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
}

void TForm1::RenameListedFile(QListWidgetItem* item) {
  const QString oldPath = item->data(kFullPathRole).toString();
  const QString newName = item->text();
  // The list is rebuilt afterwards, which must not happen while the item is still
  // reporting its change: finish the rename from the event loop.
  QMetaObject::invokeMethod(
      this, [this, oldPath, newName] { FinishRename(oldPath, newName); }, Qt::QueuedConnection);
}

void TForm1::FinishRename(const QString& oldPath, const QString& newName) {
  const QFileInfo oldInfo(oldPath);
  if (newName == oldInfo.fileName()) return;
  const QString newPath = oldInfo.dir().filePath(newName);
  if (newName.isEmpty() || newName.contains('/') || QFileInfo::exists(newPath) ||
      !QFile::rename(oldPath, newPath)) {
    ShowOutcome(appcore::Outcome::Error(
        QStringLiteral("Die Datei \"%1\" kann nicht in \"%2\" umbenannt werden.")
            .arg(oldInfo.fileName(), newName)
            .toStdString()));
  }
  RefreshFileList();
}

void TForm1::ShellListView1Click() {
  QListWidgetItem* item = ShellListView1->currentItem();
  if (item == nullptr) {
    ShowOutcome(appcore::Outcome::Error("List index out of bounds (-1)"));
    return;
  }
  const std::filesystem::path file = ToPath(item->data(kFullPathRole).toString());
  const std::filesystem::path planner = ToPath(PlannerFolder());
  const appcore::SourceKind kind = Kind();
  ShowOutcome(RunBusy([&] { return core_->Click(file, kind, planner); }));
}

void TForm1::Button1Click() {
  const appcore::SourceKind kind = Kind();
  ShowOutcome(RunBusy([&] { return core_->Start(kind); }));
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
  appcore::Outcome outcome;
  try {
    outcome = work();
  } catch (const std::exception& error) {
    // The engine's errors end the handler; their text is Windows-1252.
    outcome = appcore::Outcome::Error(ErrorText(error.what()).toStdString());
  }
  busy_ = false;
  ProgressChanged(core_->progress_minimum(), core_->progress_maximum(), core_->progress_position());
  if (paneDirty_) ShowPane(kPaneLimit);
  QApplication::restoreOverrideCursor();
  return outcome;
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
  const QModelIndex index = plannerModel_->index(path);
  ShellTreeView1->setCurrentIndex(index);
  ShellTreeView1->scrollTo(index);
}

void TForm1::SelectSourceFolder(const QString& path) {
  const QModelIndex index = sourceModel_->index(path);
  ShellTreeView2->setCurrentIndex(index);
  ShellTreeView2->scrollTo(index);
}

appcore::SourceKind TForm1::Kind() const {
  return RadioButton1->isChecked() ? appcore::SourceKind::kTextDatabase : appcore::SourceKind::kGpx;
}

void TForm1::ProgressChanged(int minimum, int maximum, int position) {
  const bool sameRange = minimum == ProgressBar1->minimum() && maximum == ProgressBar1->maximum();
  if (busy_ && sameRange && sinceProgress_.elapsed() < kBusyProgressMs) return;
  sinceProgress_.restart();
  ProgressBar1->setRange(minimum, maximum);
  SetProgressPosition(position);
}

void TForm1::SetProgressPosition(int position) {
  ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TForm1::PaneChanged() {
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
  RichEdit1->setPlainText(PaneText(core_->pane_prefix(shown), core_->pane_size(), limit));
  paneDirty_ = false;
}

void TForm1::StartEnabledChanged(bool enabled) { Button1->setEnabled(enabled); }

void TForm1::ShowOutcome(const appcore::Outcome& outcome) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (outcome.box) {
    case appcore::Outcome::Box::kNone:
      return;
    case appcore::Outcome::Box::kError:
      ShowErrorBox(this, QString::fromStdString(outcome.text));
      return;
    case appcore::Outcome::Box::kWarning:
      icon = QMessageBox::Warning;
      break;
    case appcore::Outcome::Box::kInformation:
      icon = QMessageBox::Information;
      break;
  }
  QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(outcome.text),
                  QMessageBox::Ok, this);
  box.exec();
}
