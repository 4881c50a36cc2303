// The main window "travoxa": the controls of the converter and their handlers.
// The window draws an appcore::MainWindowCore and passes its events in; it holds
// no logic of its own beyond that wiring. One thread: long work runs inside the
// click handlers, which repaint the progress bar and the pane themselves.
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>
#include <memory>

#include "appcore/main_window_core.h"
#include "edb/edb_sql_strings.h"

class QFileSystemModel;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;
class QTreeWidgetItem;

namespace edb {
class TEDB;
class TEDBListView;
}  // namespace edb

class TForm1 : public QWidget, private appcore::CoreObserver {
  Q_OBJECT

 public:
  // REQUIRES: a QApplication exists. The window owns `core`.
  explicit TForm1(std::unique_ptr<appcore::MainWindowCore> core, QWidget* parent = nullptr);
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
  void SelectSourceFolder(const QString& path);

  // The pane shows at most this many bytes of the source; the conversion uses all.
  static constexpr qsizetype kPaneLimit = 2 * 1024 * 1024;

  // Handlers, named after control and event.
  void FormCreate();
  void RadioButton1Click();
  void RadioButton2Click();
  void ShellListView1AddFolder(const QFileInfo& item, bool& CanAdd);
  void ShellListView1Click();
  void Button1Click();
  void EDBListView1ListAddListItem(edb::TEDBListView* Sender, QTreeWidgetItem* Item);
  void EDBListView1ListLoadComplete(edb::TEDBListView* Sender, int32_t ListCount);

  // Lists the files of the folder chosen in ShellTreeView2 through the filter.
  void RefreshFileList();

  // The controls, top to bottom.
  QFrame* Panel2 = nullptr;
  QPushButton* Button1 = nullptr;
  QPlainTextEdit* RichEdit1 = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QTreeView* ShellTreeView1 = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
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

 private:
  void ProgressChanged(int minimum, int maximum, int position) override;
  void PaneChanged() override;
  void StartEnabledChanged(bool enabled) override;

  appcore::SourceKind Kind() const;
  // Sets the bar's position, kept within its range (a position above the maximum
  // shows a full bar).
  void SetProgressPosition(int position);
  void ShowPane(qsizetype limit);
  void ShowOutcome(const appcore::Outcome& outcome);
  // The file list lets the user rename a file in place (F2).
  void RenameListedFile(QListWidgetItem* item);
  void FinishRename(const QString& oldPath, const QString& newName);
  // Runs a long handler: busy cursor, throttled pane redraws, final redraw. An
  // exception ends the handler and becomes an error box with its text.
  template <typename Work>
  appcore::Outcome RunBusy(Work work);

  std::unique_ptr<appcore::MainWindowCore> core_;
  QFileSystemModel* plannerModel_ = nullptr;
  QFileSystemModel* sourceModel_ = nullptr;
  bool busy_ = false;
  bool paneDirty_ = false;
  QElapsedTimer sinceRedraw_;
  QElapsedTimer sinceProgress_;
};
