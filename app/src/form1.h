// The main window "travoxa": the controls of the converter and their handlers.
// The window draws an appcore::MainWindowCore and passes its events in. A click
// on a source file runs on the window's thread (busy cursor, the pane and the bar
// redrawn as it goes); "Start umwandeln" runs the conversion in a worker thread,
// so that the window keeps redrawing and "Abbrechen" can stop it. The places the
// user chose, the source kind and the window's geometry are kept in QSettings.
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "appcore/main_window_core.h"
#include "edb/edb_sql_strings.h"

class QAction;
class QCheckBox;
class QFileSystemModel;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenuBar;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThread;
class QTreeView;
class QTreeWidgetItem;

namespace edb {
class TEDB;
class TEDBListView;
}  // namespace edb

// Opens a folder tree down to a folder and keeps it in view while the model
// reads the folders above it in the background (however long the window is
// busy meanwhile), until the user scrolls, clicks or types in the tree.
class FolderShower : public QObject {
 public:
  FolderShower(QTreeView* tree, QFileSystemModel* model);
  void Show(const QString& folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Scroll();

  QTreeView* tree_;
  QFileSystemModel* model_;
  QString folder_;
};

class TForm1 : public QWidget, private appcore::CoreObserver {
  Q_OBJECT

 public:
  // REQUIRES: a QApplication exists. The window owns `core`.
  explicit TForm1(std::unique_ptr<appcore::MainWindowCore> core, QWidget* parent = nullptr);
  // Stops a running conversion and waits for it.
  ~TForm1() override;

  appcore::MainWindowCore& core() { return *core_; }

  // Binds the SQL texts and the query list views to the core's database
  // components EDB1 and EDB2 (owned by the core; null when it has none).
  void SetDatabases(edb::TEDB* EDB1, edb::TEDB* EDB2);

  // The full path of the folder selected in ShellTreeView1 (the route planner's
  // "prog.mov"), or of ShellTreeView2 (the folder listed); empty when none.
  QString PlannerFolder() const;
  QString SourceFolder() const;
  // Selects a folder in a tree as a click on it would, and shows it.
  void SelectPlannerFolder(const QString& path);
  // Where the search for the route planner's prog.mov looks (the user's home
  // folder and "/"); set before the window's first event, for tests.
  void SetPlannerSearchPlaces(const QString& home, const QString& root);
  // Whether the search for prog.mov, started when no planner folder is
  // remembered, is still running.
  bool SearchingPlanner() const { return plannerSearch_ != nullptr; }
  void SelectSourceFolder(const QString& path);

  // Opens a file given by path (the program's argument, a file dropped on the
  // window, "Öffnen…"): chooses its kind and folder, selects it in the file list
  // and loads it as a click on it does.
  void OpenFile(const QString& path);
  // The source file chosen last (absolute path); empty before the first.
  QString ChosenFile() const { return chosenFile_; }
  // The hint under the buttons: what to do next, or what is going on.
  QString Hint() const;
  // Whether a conversion is running in the worker thread.
  bool Converting() const { return worker_ != nullptr; }

  // The pane shows at most this many bytes of the source; the conversion uses all.
  static constexpr qsizetype kPaneLimit = qsizetype{2} * 1024 * 1024;

  // Handlers, named after control and event.
  void FormCreate();
  void RadioButton1Click();
  void RadioButton2Click();
  void AdditionalWaypointsToggled();
  void ShellListView1AddFolder(const QFileInfo& item, bool& CanAdd);
  void ShellListView1Click();
  void Button1Click();
  void CancelButtonClick();
  void OpenActionTriggered();
  // "Ordner wählen…": a folder dialog for the planner folder, where a path
  // (also of a hidden folder such as ~/.wine) can be typed.
  void ChooseFolderTriggered();
  void AboutActionTriggered();
  void EDBListView1ListAddListItem(edb::TEDBListView* Sender, QTreeWidgetItem* Item);
  void EDBListView1ListLoadComplete(edb::TEDBListView* Sender, int32_t ListCount);

  // Lists the files of the folder chosen in ShellTreeView2 through the filter.
  void RefreshFileList();

  // The controls, top to bottom.
  QMenuBar* MenuBar = nullptr;
  QAction* OpenAction = nullptr;
  QAction* ChooseFolderAction = nullptr;
  QAction* QuitAction = nullptr;
  QAction* AboutAction = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* CancelButton = nullptr;
  QLabel* HintLabel = nullptr;
  QPlainTextEdit* RichEdit1 = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QTreeView* ShellTreeView1 = nullptr;
  QLineEdit* PlannerPath = nullptr;  // the chosen prog.mov's full path
  QPushButton* ChooseFolderButton = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  // "Zusatzwegpunkte (Parkplätze, Stationen) aufnehmen": a ZIP file's
  // "-wpts" files go into the book too; on by default, kept in QSettings.
  QCheckBox* AdditionalWaypoints = nullptr;
  QTreeView* ShellTreeView2 = nullptr;
  QListWidget* ShellListView1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Label2 = nullptr;

  // The SQL texts of the two databases and the two hidden query list views (both
  // naming EDBSQLStrings1). Nothing in the window starts a load.
  edb::TEDBSQLStrings EDBSQLStrings1;
  edb::TEDBSQLStrings EDBSQLStrings2;
  edb::TEDBListView* EDBListView1 = nullptr;
  edb::TEDBListView* EDBListView2 = nullptr;

 signals:
  // A conversion started by "Start umwandeln" ended and its message was shown.
  void ConversionFinished();
  // The search for prog.mov ended and what it found was offered.
  void PlannerSearchFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Observer callbacks: on the window's thread during a click, on the worker
  // thread during a conversion (then they are passed on as queued calls).
  void ProgressChanged(int minimum, int maximum, int position) override;
  void PaneChanged() override;
  void StartEnabledChanged(bool enabled) override;

  bool OnWorkerThread() const;
  appcore::SourceKind Kind() const;
  void SetKind(appcore::SourceKind kind);
  // Hands the check box's choice to the core.
  void ApplyAdditionalWaypoints();
  // Loads `file` and prepares its address book in the planner folder, asking
  // first where a folder not named prog.mov or an unknown GPX kind needs it.
  void LoadFile(const QString& file);
  // Asks for the kind of a GPX file that neither its dialect letter nor its
  // links and codes decide (`mixed`: they point to both kinds of site);
  // returns "g", "o", or empty when the user cancels.
  QString AskDialect(const QString& file, const QString& letter, bool mixed);
  // Asks before writing into a folder not named prog.mov; remembers a yes.
  bool ConfirmPlannerFolder(const QString& folder);
  // Opens `tree` down to `folder` and shows it, now and as the folders above it
  // are read.
  void ShowFolder(QTreeView* tree, const QString& folder);
  void PlannerFolderChanged();
  void StartPlannerSearch();
  // Offers what the search found: one folder is selected, several are listed
  // to choose from.
  void PlannerSearchDone(const QStringList& found);
  void StopPlannerSearch();
  void RefreshTrees();
  void SourceFolderChanged();
  // After a change of folder or kind: the chosen file is given up when the
  // list no longer shows it.
  void ForgetFileNotListed();
  void UpdateStartButton();
  void UpdateTitle();
  void SetHint(const QString& text);
  void SetInputsEnabled(bool enabled);
  void ConversionEnded();
  void ShowConversionResult(const appcore::Outcome& outcome);
  void ApplyProgress(int minimum, int maximum, int position);
  // Sets the bar's position, kept within its range (a position above the maximum
  // shows a full bar).
  void SetProgressPosition(int position);
  void ShowPane(qsizetype limit);
  // Shows the box of a handler's outcome, worded from its reason.
  void ShowOutcome(const appcore::Outcome& outcome);
  // Opens the folder in the file manager; without one, shows its path to copy.
  void OpenPlannerFolder(const QString& folder);
  void RestoreSettings();
  // Keeps the window inside the screen's free area.
  void FitToScreen();
  void SaveGeometry();
  // Runs a click's work on the window's thread: busy cursor, throttled pane
  // redraws, final redraw. An exception ends it and becomes an error outcome.
  template <typename Work>
  appcore::Outcome RunBusy(Work work);

  std::unique_ptr<appcore::MainWindowCore> core_;
  QFileSystemModel* plannerModel_ = nullptr;
  QFileSystemModel* sourceModel_ = nullptr;
  FolderShower* plannerShown_ = nullptr;
  FolderShower* sourceShown_ = nullptr;
  bool busy_ = false;
  bool paneDirty_ = false;
  bool paneUtf8_ = false;
  // Throttling of redraws; during a conversion these belong to the worker.
  QElapsedTimer sinceRedraw_;
  QElapsedTimer sinceProgress_;
  std::pair<int, int> workerRange_{-1, -1};

  // The file chosen last and what its preparation holds.
  QString chosenFile_;
  QString preparedPlanner_;  // the planner folder its address book was prepared in
  appcore::SourceKind preparedKind_ = appcore::SourceKind::kTextDatabase;
  QElapsedTimer sincePrepared_;
  QHash<QString, QString> dialectChoices_;  // file -> "g" or "o"
  QSet<QString> confirmedFolders_;          // folders not named prog.mov, written anyway
  QTimer prepareAgain_;                     // after the planner folder changed

  // Asks the core to stop the running conversion (any thread).
  void CancelCore();

  QThread* worker_ = nullptr;
  QString conversionPlanner_;  // where the running or last conversion writes
  QString conversionBook_;
  appcore::Outcome workerOutcome_;
  std::atomic<bool> cancelRequested_{false};
  bool closeAfterConversion_ = false;
  // The question whether to stop and quit, while it is open; the result of a
  // conversion that ended meanwhile waits for its answer.
  QMessageBox* closeQuestion_ = nullptr;
  std::optional<appcore::Outcome> resultAfterQuestion_;
  bool restoring_ = false;
  QString searchHome_;
  QString searchRoot_ = QStringLiteral("/");
  QThread* plannerSearch_ = nullptr;
  std::atomic<bool> stopSearch_{false};
  bool shownOnce_ = false;
};
