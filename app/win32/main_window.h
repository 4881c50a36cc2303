// The main window "travoxa" on Windows: the same controls, texts and flow as
// the Qt window on Linux, drawn with common controls over an
// appcore::MainWindowCore. A click on a source file runs on the window's
// thread (busy cursor, the pane and the bar redrawn as it goes); "Start
// umwandeln" runs the conversion on a worker thread, so that the window keeps
// redrawing and "Abbrechen" can stop it. The places the user chose, the source
// kind and the window's placement are kept in the registry (settings.h).
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "appcore/main_window_core.h"
#include "folder_tree.h"
#include "settings.h"

namespace win32ui {

class MainWindow : private appcore::CoreObserver {
 public:
  explicit MainWindow(std::unique_ptr<appcore::MainWindowCore> core);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates and shows the window; false when Windows refuses it.
  bool Create(int show);
  // Runs the message loop until the window is closed; returns the exit code.
  int Run();
  // Opens a file given by path (the program's argument, a dropped file,
  // "Öffnen…") once the window is shown, as a click on it would.
  void OpenFileLater(const std::wstring& path);

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  // Observer callbacks: on the window's thread during a click, on the worker
  // thread during a conversion (then the window takes them on a timer).
  void ProgressChanged(int minimum, int maximum, int position) override;
  void PaneChanged() override;
  void StartEnabledChanged(bool enabled) override;
  bool OnWorkerThread() const;

  void CreateControls();
  void ApplyFonts();
  void Layout();
  int Scale(int pixels) const;
  int TextWidth(const wchar_t* text) const;

  void RestoreSettings();
  void SavePlacement();
  void StartPlannerSearch();
  void PlannerSearchDone();

  appcore::SourceKind Kind() const;
  void SetKind(appcore::SourceKind kind);
  void RefreshFileList();
  void ClickFileInList();
  void OpenFile(const std::wstring& path);
  void LoadFile(const std::wstring& file);
  // `mixed`: its waypoints point to both kinds of site.
  std::string AskDialect(const std::wstring& file, const std::string& letter, bool mixed);
  bool ConfirmPlannerFolder(const std::wstring& folder);

  // Shows `folder` in its tree (when `select_in_tree`) and its path field;
  // returns whether it differs from `chosen`, which it then becomes.
  bool ShowChosenFolder(FolderTree& tree, HWND edit, const std::wstring& folder,
                        bool select_in_tree, std::wstring& chosen);
  void SetPlannerFolder(const std::wstring& folder, bool select_in_tree);
  void SetSourceFolder(const std::wstring& folder, bool select_in_tree);
  void PlannerFolderChanged();
  void ApplyAdditionalWaypoints();
  void AdditionalWaypointsToggled();
  void PrepareAgain();
  void ChoosePlannerFolder();
  void ChooseSourceFolder();
  void OpenActionTriggered();
  void AboutActionTriggered();
  void OnEnter();

  void StartClick();
  void CancelClick();
  void ConversionEnded();
  void ShowConversionResult(const appcore::Outcome& outcome);
  void ShowOutcome(const appcore::Outcome& outcome);
  void OnClose();

  void UpdateStartButton();
  void UpdateTitle();
  void SetHint(const std::string& text);
  void SetStatus(const std::string& text);
  void SetInputsEnabled(bool enabled);
  void ApplyProgress(int minimum, int maximum, int position);
  void ShowPane(std::size_t limit);
  void ShowPaneText(const std::u16string& text);
  void TakeWorkerUpdate();
  template <typename Work>
  appcore::Outcome RunBusy(Work work);

  std::unique_ptr<appcore::MainWindowCore> core_;
  Settings settings_;
  HWND hwnd_ = nullptr;
  HACCEL accelerators_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  HFONT paneFont_ = nullptr;
  int lineHeight_ = 16;

  // The controls, top to bottom.
  HWND Button1 = nullptr;  // "Start umwandeln"
  HWND CancelButton = nullptr;
  HWND HintLabel = nullptr;
  HWND HintTip = nullptr;    // the hint's tool tip
  HWND RichEdit1 = nullptr;  // the source pane
  HWND Label1 = nullptr;
  HWND Label3 = nullptr;
  HWND Label4 = nullptr;
  HWND ShellTreeView1 = nullptr;  // the planner folder
  HWND PlannerPathLabel = nullptr;
  HWND PlannerPath = nullptr;
  HWND PlannerBrowse = nullptr;
  HWND Label5 = nullptr;
  HWND Label6 = nullptr;
  HWND RadioButton1 = nullptr;    // "*.db-Datei"
  HWND RadioButton2 = nullptr;    // "GPX-Datei"
  HWND ShellTreeView2 = nullptr;  // the download folder
  HWND SourcePathLabel = nullptr;
  HWND SourcePath = nullptr;
  HWND SourceBrowse = nullptr;
  HWND ShellListView1 = nullptr;  // its files
  HWND ProgressBar1 = nullptr;
  // "Zusatzwegpunkte (Parkplätze, Stationen) aufnehmen": a ZIP file's "-wpts"
  // files go into the book too; on by default, kept in the registry.
  HWND AdditionalWaypoints = nullptr;
  HWND StatusLabel = nullptr;
  HWND Label2 = nullptr;  // the version
  std::unique_ptr<FolderTree> plannerTree_;
  std::unique_ptr<FolderTree> sourceTree_;
  std::vector<std::wstring> files_;  // the list's files, full paths

  std::wstring hintText_;
  std::wstring additionalWaypointsTip_;
  std::wstring plannerFolder_;
  std::wstring sourceFolder_;
  bool restoring_ = false;
  bool restoreMaximized_ = false;
  bool selectingInTree_ = false;
  bool busy_ = false;
  bool paneUtf8_ = false;
  std::wstring pendingOpen_;
  int progressMinimum_ = 0;
  int progressMaximum_ = 100;
  std::chrono::steady_clock::time_point sinceRedraw_;
  std::chrono::steady_clock::time_point sinceProgress_;

  // The file chosen last and what its preparation holds.
  std::wstring chosenFile_;
  std::wstring preparedPlanner_;
  appcore::SourceKind preparedKind_ = appcore::SourceKind::kTextDatabase;
  std::map<std::wstring, std::string> dialectChoices_;  // file -> "g" or "o"
  std::set<std::wstring> confirmedFolders_;

  // The conversion on the worker thread.
  DWORD windowThread_ = 0;
  std::thread worker_;
  bool converting_ = false;
  std::wstring conversionPlanner_;
  std::wstring conversionBook_;
  appcore::Outcome workerOutcome_;
  std::atomic<bool> cancelRequested_{false};
  bool closeAfterConversion_ = false;
  // What the worker hands to the window's thread.
  struct WorkerUpdate {
    bool progress = false;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    bool pane = false;
    std::u16string paneText;
  };
  std::mutex updateMutex_;
  WorkerUpdate update_;
  std::pair<int, int> workerRange_{-1, -1};

  // The search for the route planner's prog.mov folders.
  std::thread search_;
  std::atomic<bool> stopSearch_{false};
  std::mutex searchMutex_;
  std::vector<std::filesystem::path> found_;
};

}  // namespace win32ui
