/*
 * Runs the converter's main window. It builds and lays out the controls, keeps the chosen planner
 * folder, source folder, file kind and option in settings_, and passes each file choice to the
 * core. Choosing a file calls the core's Click on the window thread under a wait cursor (RunBusy);
 * that stages an address book for the current planner folder, and Start is enabled only while that
 * staging belongs to the planner folder now shown. Start runs the core's conversion on a worker
 * thread, which hands progress and pane text through a mutex-guarded update that the window takes
 * on a timer, and posts kWorkerDone when it returns. A second thread searches the program folders
 * for planner folders and posts kSearchDone with its list.
 */
#include "main_window.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <exception>
#include <optional>

#include "appcore/address_book.h"
#include "appcore/converter_core.h"
#include "appcore/file_filter.h"
#include "appcore/messages.h"
#include "appcore/pane_text.h"
#include "appcore/planner_search.h"
#include "appcore/window_texts.h"
#include "convert/dialect.h"
#include "convert/records.h"
#include "resource.h"
#include "text/windows1252.h"
#include "version.h"
#include "wide.h"

namespace win32ui {
namespace {

// Create registers the class under this name and creates the window with it. kTitle is also the
// caption of every message box and task dialog here.
constexpr wchar_t kClassName[] = L"travoxa.MainWindow";
constexpr wchar_t kTitle[] = L"travoxa";
// Posted to the window: the worker's end, a file to open, the search's end.
constexpr UINT kWorkerDone = WM_APP + 2;
// kOpenFile carries no data: the path waits in pendingOpen_, which OpenFileLater sets.
constexpr UINT kOpenFile = WM_APP + 3;
constexpr UINT kSearchDone = WM_APP + 4;
// One-shot: PlannerFolderChanged starts it with kPrepareAgainMs, each new change restarts it, and
// the handler kills it before it calls PrepareAgain.
constexpr UINT_PTR kPrepareTimer = 1;
// While the worker converts, the window takes its progress and pane this
// often. A timer, not a posted message: posted messages come before the
// keyboard and the mouse, and a stream of them would hold back "Abbrechen".
constexpr UINT_PTR kWorkerTimer = 2;
// 50 ms gives up to twenty takes of the shared update per second.
constexpr UINT kWorkerTimerMs = 50;

// While a click or a conversion runs, the pane is redrawn at most this often,
// and shows less. The bar follows at most every kBusyProgressMs.
constexpr auto kBusyRedraw = std::chrono::milliseconds(250);
// The worker's progress passes at most once per 40 ms, unless its range changes (see
// ProgressChanged).
constexpr auto kBusyProgress = std::chrono::milliseconds(40);
// The pane's limit when idle and after a conversion, and the smaller one while busy. Both go to
// the core's pane_prefix and to PaneText.
constexpr std::size_t kPaneLimit = 2 * 1024 * 1024;
constexpr std::size_t kBusyPaneLimit = 64 * 1024;
// A changed planner folder is prepared for once the selection rests this long
// (walking through the tree with the arrow keys prepares nothing on the way).
constexpr UINT kPrepareAgainMs = 300;

// Names of the values kept in settings_: the two folders, the kind ("gpx" or "db"), the window
// placement as raw bytes, and the two listing hosts.
constexpr wchar_t kPlannerKey[] = L"Planner";
constexpr wchar_t kSourceKey[] = L"Source";
constexpr wchar_t kKindKey[] = L"Kind";
constexpr wchar_t kPlacementKey[] = L"Placement";
constexpr wchar_t kGHostKey[] = L"G-Host";
constexpr wchar_t kOHostKey[] = L"O-Host";
constexpr wchar_t kAdditionalWaypointsKey[] = L"AdditionalWaypoints";  // "1" or "0"

// Child control ids, on which WM_COMMAND and WM_NOTIFY are dispatched. Each id is one more than
// the one before, starting at 100 (kCancelId is 101). Labels use -1.
enum ControlId : int {
  kStartId = 100,
  kCancelId,
  kPaneId,
  kPlannerTreeId,
  kPlannerPathId,
  kPlannerBrowseId,
  kDbRadioId,
  kGpxRadioId,
  kSourceTreeId,
  kSourcePathId,
  kSourceBrowseId,
  kFileListId,
  kProgressId,
  kAdditionalWaypointsId,
};

// Wraps a wide path for the appcore functions that take std::filesystem::path.
std::filesystem::path PathOf(const std::wstring& path) { return std::filesystem::path(path); }

// Returns the part after the last backslash or slash, or the whole string when it has neither. For
// example, "C:\\a\\b.gpx" gives "b.gpx".
std::wstring FileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The file name in UTF-8, for the appcore texts and hints.
std::string FileNameText(const std::wstring& path) { return Utf8(FileName(path)); }

// The cut keeps the separator (slash + 1) so that a root stays a root: "C:\\x.gpx" gives "C:\\",
// while "C:\\a\\x.gpx" gives "C:\\a" once WithoutTrailingSeparator trims it. A bare name gives an
// empty folder.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring()
                                     : WithoutTrailingSeparator(path.substr(0, slash + 1));
}

// Makes a typed or relative path absolute against the current folder. The first call only asks for
// the buffer size, terminator included.
std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  // When the call fails, the path is returned as given.
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // written excludes the terminator, so the resize drops the trailing null.
  full.resize(written);
  return full;
}

// The +1 leaves room for the terminator that GetWindowTextW writes; the string is then cut to the
// characters actually copied.
std::wstring WindowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The pane's text with Windows line ends, which the edit control needs.
std::wstring WithCrLf(const std::u16string& text) {
  std::wstring out;
  // The reserve allows for about one added CR per 16 characters.
  out.reserve(text.size() + text.size() / 16);
  // Each CR, LF or CRLF becomes one CRLF. For example, "a\nb\r\nc\rd" turns into
  // "a\r\nb\r\nc\r\nd".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      out += L"\r\n";
      // A CR followed by an LF is a single line end, so the LF is skipped instead of becoming a
      // second CRLF.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += L"\r\n";
    } else {
      // Each UTF-16 code unit is copied as it is; wchar_t on Windows is 16 bits too.
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

// Asks with a task dialog: `buttons` are (id, text); returns the id chosen,
// IDCANCEL when the dialog is closed.
int Ask(HWND owner, PCWSTR icon, const std::string& main, const std::string& content,
        const std::vector<std::pair<int, std::wstring>>& buttons, int default_id) {
  // The wide strings must outlive the dialog, because the button items and config only hold
  // pointers into them.
  const std::wstring main_text = Wide(main);
  const std::wstring content_text = Wide(content);
  std::vector<TASKDIALOG_BUTTON> items;
  for (const auto& [id, text] : buttons) items.push_back({id, text.c_str()});
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  // TDF_ALLOW_DIALOG_CANCELLATION lets Esc and the close box end the dialog with IDCANCEL even
  // when no button has that id.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = kTitle;
  config.pszMainIcon = icon;
  config.pszMainInstruction = main_text.c_str();
  // An empty content shows only the main instruction.
  config.pszContent = content_text.empty() ? nullptr : content_text.c_str();
  config.cButtons = static_cast<UINT>(items.size());
  config.pButtons = items.data();
  config.nDefaultButton = default_id;
  int chosen = IDCANCEL;
  // A dialog that cannot be shown returns IDCANCEL, the same as closing it, so no caller acts on
  // it.
  if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr))) return IDCANCEL;
  return chosen;
}

// The message of an outcome as the window says it: worded from its reason.
std::string MessageOf(const appcore::Outcome& outcome) {
  // Always worded in German and for the window front.
  return appcore::OutcomeMessage(appcore::Language::kGerman, outcome, appcore::Front::kWindow);
}

// Returns the text up to the first line break. When there is none, npos as the length takes the
// whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Error and warning boxes get their own icons; any other box kind shows the information icon.
void Inform(HWND owner, appcore::Outcome::Box box, const std::string& text) {
  UINT icon = MB_ICONINFORMATION;
  if (box == appcore::Outcome::Box::kError) icon = MB_ICONERROR;
  if (box == appcore::Outcome::Box::kWarning) icon = MB_ICONWARNING;
  MessageBoxW(owner, Wide(text).c_str(), kTitle, MB_OK | icon);
}

// A file or folder picked with the common item dialog; empty when none.
std::wstring PickWithDialog(HWND owner, bool folders, const std::wstring& start,
                            const wchar_t* title) {
  IFileOpenDialog* dialog = nullptr;
  // Without the COM object there is no dialog, and the result is empty.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return {};
  }
  DWORD options = 0;
  dialog->GetOptions(&options);
  // FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which
  // GetDisplayName(SIGDN_FILESYSPATH) below needs.
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  if (folders)
    options |= FOS_PICKFOLDERS;
  else
    options |= FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  dialog->SetTitle(title);
  if (!folders) {
    // The first filter is the one shown first: both source kinds together.
    const COMDLG_FILTERSPEC filters[] = {
        {L"Geocache-Listen (*.gpx, *.db)", L"*.gpx;*.db"},
        {L"GPX-Dateien (*.gpx)", L"*.gpx"},
        {L"*.db-Dateien (*.db)", L"*.db"},
        {L"Alle Dateien (*.*)", L"*.*"},
    };
    dialog->SetFileTypes(static_cast<UINT>(std::size(filters)), filters);
  }
  IShellItem* folder = nullptr;
  // A start path that cannot be parsed is skipped, and the dialog opens in its own default folder.
  if (!start.empty() &&
      SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
    dialog->SetFolder(folder);
    folder->Release();
  }
  std::wstring chosen;
  // Show also fails when the user cancels, which leaves chosen empty.
  if (SUCCEEDED(dialog->Show(owner))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->GetResult(&item))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = path;
      // CoTaskMemFree accepts null, so the failing case needs no check.
      CoTaskMemFree(path);
      item->Release();
    }
  }
  dialog->Release();
  return chosen;
}

}  // namespace

// Becomes the core's observer at once and notes the creating thread. OnWorkerThread compares
// against this id to tell the worker's callbacks from the window's own.
MainWindow::MainWindow(std::unique_ptr<appcore::MainWindowCore> core) : core_(std::move(core)) {
  core_->SetObserver(this);
  windowThread_ = GetCurrentThreadId();
}

// A running conversion is cancelled and joined before anything else, because the worker calls into
// core_ and this. Only then is the observer cleared and unconverted staging dropped.
MainWindow::~MainWindow() {
  if (worker_.joinable()) {
    cancelRequested_ = true;
    core_->Cancel();
    worker_.join();
  }
  // The search thread reads stopSearch_ through the pointer given to FindPlannerFolders.
  stopSearch_ = true;
  if (search_.joinable()) search_.join();
  core_->SetObserver(nullptr);
  core_->DiscardStaging();
  if (font_ != nullptr) DeleteObject(font_);
  if (paneFont_ != nullptr) DeleteObject(paneFont_);
}

// Registers the class with the program's icon and menu, and creates the window with this as its
// creation parameter so that Procedure can bind it. RestoreSettings runs before ShowWindow because
// it may set a hidden placement and restoreMaximized_. The planner search starts only after the
// window exists, since its thread posts to hwnd_.
bool MainWindow::Create(int show) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &MainWindow::Procedure;
  type.hInstance = instance;
  type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  type.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one is how a class brush names a system colour.
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.lpszClassName = kClassName;
  type.lpszMenuName = MAKEINTRESOURCEW(kMenuId);
  if (RegisterClassExW(&type) == 0) return false;
  accelerators_ = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(kAcceleratorsId));
  // WS_EX_ACCEPTFILES brings WM_DROPFILES, and WS_EX_CONTROLPARENT lets Tab walk into the child
  // controls. Creating the window sends WM_CREATE, which makes the controls, so they exist when
  // RestoreSettings runs.
  hwnd_ = CreateWindowExW(WS_EX_ACCEPTFILES | WS_EX_CONTROLPARENT, kClassName, kTitle,
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return false;
  RestoreSettings();
  // A kept maximized state wins only over a plain start request; any other show value from the
  // caller, such as minimized, is used as given.
  const bool plain = show == SW_SHOWNORMAL || show == SW_SHOWDEFAULT;
  ShowWindow(hwnd_, restoreMaximized_ && plain ? SW_SHOWMAXIMIZED : show);
  UpdateWindow(hwnd_);
  StartPlannerSearch();
  return true;
}

// Accelerators are tried first, then the dialog manager (Tab, arrows, and Enter or Esc as IDOK and
// IDCANCEL). Only messages that neither takes are translated and dispatched. The loop ends when
// GetMessageW returns 0 for WM_QUIT or -1; the exit code is wParam, which is 0 from WM_DESTROY.
int MainWindow::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (hwnd_ != nullptr && accelerators_ != nullptr &&
        TranslateAcceleratorW(hwnd_, accelerators_, &message)) {
      continue;
    }
    if (hwnd_ != nullptr && IsDialogMessageW(hwnd_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

// Posting lets the caller finish first (Run's loop starting, a drop completing) before OpenFile
// may ask questions. A second call before the message is handled replaces the path, and the extra
// message then finds pendingOpen_ empty.
void MainWindow::OpenFileLater(const std::wstring& path) {
  pendingOpen_ = path;
  PostMessageW(hwnd_, kOpenFile, 0, 0);
}

// WM_NCCREATE carries the this passed to CreateWindowExW in lpCreateParams. It is kept in
// GWLP_USERDATA, and from then on every message goes to Handle. Messages that arrive before it,
// such as WM_GETMINMAXINFO, go to the default procedure.
LRESULT CALLBACK MainWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window =
        static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return window->Handle(message, wparam, lparam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // The DPI is read before the controls and fonts are made, because both are sized from it.
      dpi_ = GetDpiForWindow(hwnd_);
      CreateControls();
      ApplyFonts();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // 600 × 460 at 96 DPI, scaled. At 144 DPI, for example, the window cannot shrink below 900 ×
      // 690.
      limits->ptMinTrackSize = {Scale(600), Scale(460)};
      return 0;
    }
    case WM_DPICHANGED: {
      // The new DPI is in the high word. The fonts are remade first so that Layout measures with
      // them, and the system's suggested rectangle is used as it is.
      dpi_ = HIWORD(wparam);
      ApplyFonts();
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const int code = HIWORD(wparam);
      switch (id) {
        // The dialog manager sends IDOK for Enter. What Enter does depends on the focused control
        // (see OnEnter).
        case IDOK:
          OnEnter();
          return 0;
        case kStartId:
        case kStartCommand:
          // Button clicks arrive as BN_CLICKED (0), the menu command with 0 and the accelerator
          // with 1, so all three start.
          if (code == BN_CLICKED || code == 1) StartClick();
          return 0;
        case kCancelId:
          CancelClick();
          return 0;
        case IDCANCEL:
          // Esc cancels only a running conversion; otherwise it is ignored.
          if (converting_) CancelClick();
          return 0;
        case kDbRadioId:
          if (code == BN_CLICKED) SetKind(appcore::SourceKind::kTextDatabase);
          return 0;
        case kGpxRadioId:
          if (code == BN_CLICKED) SetKind(appcore::SourceKind::kGpx);
          return 0;
        case kPlannerBrowseId:
        case kChooseFolderCommand:
          ChoosePlannerFolder();
          return 0;
        case kSourceBrowseId:
          ChooseSourceFolder();
          return 0;
        case kAdditionalWaypointsId:
          if (code == BN_CLICKED) AdditionalWaypointsToggled();
          return 0;
        case kOpenCommand:
          OpenActionTriggered();
          return 0;
        case kQuitCommand:
          // Quitting goes through WM_CLOSE so that OnClose can ask about a running conversion.
          PostMessageW(hwnd_, WM_CLOSE, 0, 0);
          return 0;
        case kAboutCommand:
          AboutActionTriggered();
          return 0;
        default:
          break;
      }
      break;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // A notification that a FolderTree handles ends here; the others fall through to the checks
      // below.
      if (plannerTree_ && plannerTree_->OnNotify(header)) return 0;
      if (sourceTree_ && sourceTree_->OnNotify(header)) return 0;
      if (header->hwndFrom == ShellTreeView1 && header->code == TVN_SELCHANGEDW) {
        // selectingInTree_ is set while the window selects in a tree itself (ShowChosenFolder), so
        // that selection does not set the folder a second time. A user's change sets the folder
        // without selecting again.
        if (!selectingInTree_) SetPlannerFolder(plannerTree_->SelectedPath(), false);
        return 0;
      }
      if (header->hwndFrom == ShellTreeView2 && header->code == TVN_SELCHANGEDW) {
        if (!selectingInTree_) SetSourceFolder(sourceTree_->SelectedPath(), false);
        return 0;
      }
      if (header->hwndFrom == HintTip && header->code == TTN_GETDISPINFOW) {
        // Both tools have LPSTR_TEXTCALLBACKW as their text, so the tip asks here: the check box
        // gets its fixed tip, and the hint label gets the current hint in full. The width limit
        // makes the tip wrap at 480 pixels, scaled. The buffers are members, so the pointers stay
        // valid after the return.
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lparam);
        SendMessageW(HintTip, TTM_SETMAXTIPWIDTH, 0, Scale(480));
        tip->lpszText = reinterpret_cast<HWND>(header->idFrom) == AdditionalWaypoints
                            ? additionalWaypointsTip_.data()
                            : hintText_.data();
        return 0;
      }
      if (header->hwndFrom == ShellListView1) {
        // A click on empty space (iItem -1) does nothing. Space lets the keyboard take a file the
        // way a click does.
        if (header->code == NM_CLICK) {
          const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lparam);
          if (click->iItem >= 0) ClickFileInList();
          return 0;
        }
        if (header->code == LVN_KEYDOWN) {
          const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(lparam);
          if (key->wVKey == VK_SPACE) ClickFileInList();
          return 0;
        }
      }
      break;
    }
    case WM_NEXTDLGCTL: {
      // The dialog manager moves the focus with it (a label's Alt key moves it
      // to the control after the label); a dialog's own procedure would.
      const HWND next = LOWORD(lparam) != 0
                            ? reinterpret_cast<HWND>(wparam)
                            : GetNextDlgTabItem(hwnd_, GetFocus(), wparam != 0 ? TRUE : FALSE);
      // A typed path is selected whole when the focus arrives, so typing replaces it.
      if (next != nullptr) {
        SetFocus(next);
        if (next == PlannerPath || next == SourcePath) SendMessageW(next, EM_SETSEL, 0, -1);
      }
      return 0;
    }
    case WM_TIMER:
      // The prepare timer is one-shot: it is killed first so it does not fire again while
      // PrepareAgain shows questions.
      if (wparam == kPrepareTimer) {
        KillTimer(hwnd_, kPrepareTimer);
        PrepareAgain();
        return 0;
      }
      if (wparam == kWorkerTimer) {
        TakeWorkerUpdate();
        return 0;
      }
      break;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wparam);
      // 0xFFFFFFFF asks for the number of files. Only a drop of exactly one file is taken; a drop
      // of several is ignored.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      std::wstring file;
      if (count == 1) {
        // The first call returns the length without the terminator. The second writes the name and
        // returns the characters copied, which cuts off the terminator.
        file.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
        file.resize(DragQueryFileW(drop, 0, file.data(), static_cast<UINT>(file.size())));
      }
      DragFinish(drop);
      // The drag ends first; loading may ask questions.
      if (!converting_ && !file.empty()) OpenFileLater(file);
      return 0;
    }
    case kOpenFile: {
      // The path is moved out and cleared before OpenFile, which may show boxes that run their own
      // message loops.
      const std::wstring file = std::move(pendingOpen_);
      pendingOpen_.clear();
      if (!file.empty()) OpenFile(file);
      return 0;
    }
    case kWorkerDone:
      ConversionEnded();
      return 0;
    case kSearchDone:
      PlannerSearchDone();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      // Ends Run's loop with exit code 0.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

// Converts pixels at 96 DPI to this window's DPI: 8 at 120 DPI gives 10.
int MainWindow::Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

// Measures the width of text in the message font. Layout uses it to size buttons and labels to
// their captions.
int MainWindow::TextWidth(const wchar_t* text) const {
  HDC dc = GetDC(hwnd_);
  const HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return size.cx;
}

void MainWindow::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Every control starts at 0,0 with no size until Layout places it. The id goes in the
  // menu-handle argument, which is where a child window takes it.
  const auto make = [&](DWORD ex, const wchar_t* type, const wchar_t* text, DWORD style, int id) {
    return CreateWindowExW(ex, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  // Created in the order the Tab key walks through them.
  Button1 = make(0, WC_BUTTONW, L"Start &umwandeln", WS_TABSTOP | BS_PUSHBUTTON, kStartId);
  // Start stays disabled until a file is prepared (UpdateStartButton), and Cancel until a
  // conversion runs.
  EnableWindow(Button1, FALSE);
  CancelButton = make(0, WC_BUTTONW, L"Abbrechen", WS_TABSTOP | BS_PUSHBUTTON, kCancelId);
  EnableWindow(CancelButton, FALSE);
  // SS_NOTIFY stops the label from being transparent to the mouse, so the subclassing tool tip
  // sees the pointer over it.
  HintLabel = make(0, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, -1);
  // The hint whole in a tool tip, for a window too narrow for its two lines.
  HintTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                            nullptr, instance, nullptr);
  // With TTF_IDISHWND, uId is the control's handle and the tip covers the whole control.
  // TTF_SUBCLASS lets the tip watch that control's mouse messages itself. The same tool structure
  // is reused for the check box below.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(HintLabel);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(HintTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  RichEdit1 = make(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                   WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                       ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_NOHIDESEL,
                   kPaneId);
  // A limit of 0 raises the edit control's text limit to its maximum, so large pane texts fit.
  SendMessageW(RichEdit1, EM_SETLIMITTEXT, 0, 0);
  Label1 = make(0, WC_STATICW, L"Hier bitte den ", SS_LEFT | SS_NOPREFIX, -1);
  Label3 = make(0, WC_STATICW, L"Ordner prog.mov im", SS_LEFT | SS_NOPREFIX, -1);
  Label4 = make(0, WC_STATICW, L"Routenplanerverzeichnis einstellen", SS_LEFT | SS_NOPREFIX, -1);
  const DWORD treeStyle = WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                          TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP;
  ShellTreeView1 = make(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"", treeStyle, kPlannerTreeId);
  PlannerPathLabel = make(0, WC_STATICW, L"&Pfad:", SS_LEFT, -1);
  PlannerPath = make(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kPlannerPathId);
  PlannerBrowse = make(0, WC_BUTTONW, L"&Wählen…", WS_TABSTOP | BS_PUSHBUTTON, kPlannerBrowseId);
  Label5 = make(0, WC_STATICW, L"Hier bitte die ", SS_LEFT | SS_NOPREFIX, -1);
  Label6 = make(0, WC_STATICW, L"herunter geladene Datei einstellen", SS_LEFT | SS_NOPREFIX, -1);
  // WS_GROUP starts the radio group; the GPX button joins it, and the next WS_GROUP (the source
  // tree) ends it. The arrow keys therefore move between just these two.
  RadioButton1 =
      make(0, WC_BUTTONW, L"*.d&b-Datei", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, kDbRadioId);
  RadioButton2 = make(0, WC_BUTTONW, L"&GPX-Datei", BS_AUTORADIOBUTTON, kGpxRadioId);
  // db is the kind until RestoreSettings applies the kept one.
  SendMessageW(RadioButton1, BM_SETCHECK, BST_CHECKED, 0);
  ShellTreeView2 = make(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"", WS_GROUP | treeStyle, kSourceTreeId);
  SourcePathLabel = make(0, WC_STATICW, L"&Ordner:", SS_LEFT, -1);
  SourcePath = make(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kSourcePathId);
  SourceBrowse = make(0, WC_BUTTONW, L"W&ählen…", WS_TABSTOP | BS_PUSHBUTTON, kSourceBrowseId);
  // LVS_SHAREIMAGELISTS stops the list from destroying the system image list when it is destroyed.
  ShellListView1 = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                        WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                            LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                        kFileListId);
  ListView_SetExtendedListViewStyle(ShellListView1, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  // A placeholder width; Layout sets the column to the list's width.
  column.cx = 100;
  ListView_InsertColumn(ShellListView1, 0, &column);
  ListView_SetImageList(ShellListView1, SystemSmallIcons(), LVSIL_SMALL);
  ProgressBar1 = make(0, PROGRESS_CLASSW, L"", 0, kProgressId);
  AdditionalWaypoints = make(0, WC_BUTTONW, Wide(appcore::kAdditionalWaypointsLabel).c_str(),
                             WS_TABSTOP | BS_AUTOCHECKBOX, kAdditionalWaypointsId);
  // Checked by default; RestoreSettings then applies the kept choice.
  SendMessageW(AdditionalWaypoints, BM_SETCHECK, BST_CHECKED, 0);
  additionalWaypointsTip_ = Wide(appcore::kAdditionalWaypointsTip);
  tool.uId = reinterpret_cast<UINT_PTR>(AdditionalWaypoints);
  SendMessageW(HintTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  StatusLabel = make(0, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, -1);
  Label2 = make(0, WC_STATICW, L"V " TRAVOXA_VERSION_W, SS_RIGHT | SS_NOPREFIX, -1);

  // The trees need their controls to exist. Their standard roots are added now, and found planner
  // folders go in front of them later.
  plannerTree_ = std::make_unique<FolderTree>(ShellTreeView1);
  sourceTree_ = std::make_unique<FolderTree>(ShellTreeView2);
  plannerTree_->AddStandardRoots();
  sourceTree_->AddStandardRoots();
}

// Remakes both fonts for the current DPI from the system's message font: the pane gets the same
// font settings with the Consolas face, and every other child gets the message font. lineHeight_
// taken from the new font sizes every row in Layout.
void MainWindow::ApplyFonts() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_);
  if (font_ != nullptr) DeleteObject(font_);
  if (paneFont_ != nullptr) DeleteObject(paneFont_);
  font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  LOGFONTW fixed = metrics.lfMessageFont;
  fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  lstrcpynW(fixed.lfFaceName, L"Consolas", LF_FACESIZE);
  paneFont_ = CreateFontIndirectW(&fixed);
  HDC dc = GetDC(hwnd_);
  const HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW text{};
  GetTextMetricsW(dc, &text);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // A line is the font's height plus its external leading.
  lineHeight_ = text.tmHeight + text.tmExternalLeading;
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT,
                 reinterpret_cast<WPARAM>(child == RichEdit1 ? paneFont_ : font_), TRUE);
  }
  // The trees' rows follow the font; the list's rows do by themselves.
  TreeView_SetItemHeight(ShellTreeView1, lineHeight_ + Scale(4));
  TreeView_SetItemHeight(ShellTreeView2, lineHeight_ + Scale(4));
}

// Computes each child's rectangle from the client size and lineHeight_: the buttons and hint at
// the top, the status and version at the bottom with the bar above them, and the pane and the two
// panels in between. All moves are batched and applied together by EndDeferWindowPos.
void MainWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int width = client.right;
  const int height = client.bottom;
  // A minimized window has an empty client area, so nothing is moved.
  if (width <= 0 || height <= 0) return;
  const int margin = Scale(8);
  const int gap = Scale(6);
  const int line = lineHeight_;
  const int buttonHeight = line + Scale(12);
  const int editHeight = line + Scale(8);
  const int buttonPad = Scale(24);
  // 24 is only a size hint for the batch; DeferWindowPos grows it as needed.
  HDWP moves = BeginDeferWindowPos(24);
  const auto place = [&moves](HWND control, int x, int y, int w, int h) {
    // A window too small for the layout gives negative sizes, which become 0.
    moves = DeferWindowPos(moves, control, nullptr, x, y, std::max(w, 0), std::max(h, 0),
                           SWP_NOZORDER | SWP_NOACTIVATE);
  };

  // The buttons and the hint beside them (two lines).
  const int topHeight = std::max(buttonHeight, 2 * line + Scale(4));
  // Button widths follow their captions (without the & marks) plus padding.
  const int startWidth = TextWidth(L"Start umwandeln") + buttonPad;
  const int cancelWidth = TextWidth(L"Abbrechen") + buttonPad;
  const int buttonTop = margin + (topHeight - buttonHeight) / 2;
  place(Button1, margin, buttonTop, startWidth, buttonHeight);
  place(CancelButton, margin + startWidth + gap, buttonTop, cancelWidth, buttonHeight);
  // The hint starts two gaps to the right of Cancel.
  const int hintLeft = margin + startWidth + gap + cancelWidth + 2 * gap;
  place(HintLabel, hintLeft, margin, width - margin - hintLeft, topHeight);

  // The bar and the version at the bottom.
  const int bottomLine = height - margin - line;
  const int versionWidth = TextWidth(L"V " TRAVOXA_VERSION_W) + Scale(8);
  place(Label2, width - margin - versionWidth, bottomLine, versionWidth, line);
  place(StatusLabel, margin, bottomLine, width - 2 * margin - versionWidth - gap, line);
  // The option shares the bar's row, as in the Qt window.
  const int barHeight = Scale(16);
  // The bar sits one gap above the status line.
  const int barTop = bottomLine - gap - barHeight;
  const int checkHeight = line + Scale(6);
  const int checkWidth = TextWidth(Wide(appcore::kAdditionalWaypointsLabel).c_str()) + Scale(28);
  place(ProgressBar1, margin, barTop, width - 2 * margin - gap - checkWidth, barHeight);
  place(AdditionalWaypoints, width - margin - checkWidth, barTop + (barHeight - checkHeight) / 2,
        checkWidth, checkHeight);

  // The pane and the panels share what is left, 2 : 3.
  const int middleTop = margin + topHeight + gap;
  // The room between the top row and the bar, less a gap on each side, is split 2 : 3. For
  // example, 500 pixels gives the pane 200 and the panels 300.
  const int middle = std::max(barTop - gap - middleTop - gap, 0);
  const int paneHeight = middle * 2 / 5;
  place(RichEdit1, margin, middleTop, width - 2 * margin, paneHeight);
  const int panelTop = middleTop + paneHeight + gap;
  const int panelHeight = middle - paneHeight;
  const int panelsWidth = width - 2 * margin - gap;
  // The left panel takes a third of the panels' width and the right panel the remaining two
  // thirds.
  const int leftWidth = panelsWidth / 3;
  const int rightLeft = margin + leftWidth + gap;
  const int rightWidth = panelsWidth - leftWidth;
  const int panelBottom = panelTop + panelHeight;

  // Left: where the route planner's prog.mov is.
  place(Label1, margin, panelTop, leftWidth, line);
  place(Label3, margin, panelTop + line, leftWidth, line);
  place(Label4, margin, panelTop + 2 * line, leftWidth, line);
  // The path rows sit at the bottom of both panels. Each tree fills the space from below its
  // labels down to one gap above its row.
  const int pathTop = panelBottom - editHeight;
  const int plannerLabelWidth = TextWidth(L"Pfad:") + Scale(4);
  const int browseWidth = TextWidth(L"Wählen…") + Scale(16);
  place(PlannerPathLabel, margin, pathTop + (editHeight - line) / 2, plannerLabelWidth, line);
  place(PlannerPath, margin + plannerLabelWidth, pathTop,
        leftWidth - plannerLabelWidth - gap - browseWidth, editHeight);
  place(PlannerBrowse, margin + leftWidth - browseWidth, pathTop, browseWidth, editHeight);
  const int treeTop = panelTop + 3 * line + gap;
  place(ShellTreeView1, margin, treeTop, leftWidth, pathTop - gap - treeTop);

  // Right: the download folder and its files.
  place(Label5, rightLeft, panelTop, rightWidth, line);
  place(Label6, rightLeft, panelTop + line, rightWidth, line);
  const int radioTop = panelTop + 2 * line + gap / 2;
  const int radioHeight = line + Scale(6);
  const int radio1Width = TextWidth(L"*.db-Datei") + Scale(28);
  place(RadioButton1, rightLeft, radioTop, radio1Width, radioHeight);
  place(RadioButton2, rightLeft + radio1Width + gap, radioTop, TextWidth(L"GPX-Datei") + Scale(28),
        radioHeight);
  const int browseTop = radioTop + radioHeight + gap / 2;
  // The right panel is split in half: the source tree and folder row on the left, and the file
  // list on the right, reaching down to the panel's bottom.
  const int halfWidth = (rightWidth - gap) / 2;
  const int sourceLabelWidth = TextWidth(L"Ordner:") + Scale(4);
  place(SourcePathLabel, rightLeft, pathTop + (editHeight - line) / 2, sourceLabelWidth, line);
  place(SourcePath, rightLeft + sourceLabelWidth, pathTop,
        halfWidth - sourceLabelWidth - gap - browseWidth, editHeight);
  place(SourceBrowse, rightLeft + halfWidth - browseWidth, pathTop, browseWidth, editHeight);
  place(ShellTreeView2, rightLeft, browseTop, halfWidth, pathTop - gap - browseTop);
  const int listLeft = rightLeft + halfWidth + gap;
  place(ShellListView1, listLeft, browseTop, rightLeft + rightWidth - listLeft,
        panelBottom - browseTop);
  EndDeferWindowPos(moves);

  // Read after EndDeferWindowPos, so the single column fills the list's new client width, with a
  // minimum of 100 scaled.
  RECT list;
  GetClientRect(ShellListView1, &list);
  ListView_SetColumnWidth(ShellListView1, 0, std::max<int>(list.right, Scale(100)));
}

// Applies the kept settings with restoring_ set, which stops the setters from writing them back
// and from showing hints meant for a user's change. The order is hosts, kind, option, planner
// folder, source folder, then placement and the start hint. It runs after WM_CREATE has made the
// controls.
void MainWindow::RestoreSettings() {
  restoring_ = true;
  // The listing hosts of the web links; the defaults are those of the command line.
  const travoxa::ListingHosts defaults;
  std::optional<std::wstring> gHost = settings_.String(kGHostKey);
  std::optional<std::wstring> oHost = settings_.String(kOHostKey);
  // A missing host is written with its default, so both hosts are in the settings afterwards.
  if (!gHost) settings_.SetString(kGHostKey, *(gHost = Wide(defaults.g_host)));
  if (!oHost) settings_.SetString(kOHostKey, *(oHost = Wide(defaults.o_host)));
  core_->SetListingHosts(Utf8(*gHost), Utf8(*oHost));
  // The core's kind is set to db first. SetKind follows only for a kept "gpx"; any other value
  // leaves db.
  core_->SetSourceKind(appcore::SourceKind::kTextDatabase);
  if (settings_.String(kKindKey).value_or(L"") == L"gpx") SetKind(appcore::SourceKind::kGpx);
  // Any value other than "0", including a missing one, counts as checked.
  const bool additional = settings_.String(kAdditionalWaypointsKey).value_or(L"1") != L"0";
  SendMessageW(AdditionalWaypoints, BM_SETCHECK, additional ? BST_CHECKED : BST_UNCHECKED, 0);
  ApplyAdditionalWaypoints();

  // A kept folder that exists becomes the choice. One that is gone is only revealed in the tree,
  // and plannerFolder_ stays empty.
  const std::wstring planner = settings_.String(kPlannerKey).value_or(L"");
  if (!planner.empty() && IsFolder(planner)) {
    SetPlannerFolder(planner, true);
  } else if (!planner.empty()) {
    // A folder that is gone (a card taken out): the tree opens where it was.
    plannerTree_->Select(planner, false);
  }
  // The fallback order is the kept source folder, then Downloads, then the user's profile; each
  // must exist to be used.
  std::wstring source = settings_.String(kSourceKey).value_or(L"");
  if (source.empty() || !IsFolder(source)) {
    source = KnownFolder(FOLDERID_Downloads);
    if (source.empty() || !IsFolder(source)) source = KnownFolder(FOLDERID_Profile);
  }
  if (!source.empty()) SetSourceFolder(source, true);

  // The placement kept, or a comfortable size where the screen has room.
  const std::optional<std::vector<unsigned char>> kept = settings_.Binary(kPlacementKey);
  WINDOWPLACEMENT placement{};
  // Only bytes of exactly a WINDOWPLACEMENT's size are used; anything else gives the default size.
  if (kept && kept->size() == sizeof placement) {
    std::copy(kept->begin(), kept->end(), reinterpret_cast<unsigned char*>(&placement));
    placement.length = sizeof placement;
    // Shown by Create, maximized when it was.
    restoreMaximized_ = placement.showCmd == SW_SHOWMAXIMIZED;
    // Placed hidden, so the window appears only when Create calls ShowWindow.
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(hwnd_, &placement);
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& room = monitor.rcWork;
    // 960 × 720 scaled, cut to the monitor's work area and centred in it.
    const int w = std::min(Scale(960), static_cast<int>(room.right - room.left));
    const int h = std::min(Scale(720), static_cast<int>(room.bottom - room.top));
    SetWindowPos(hwnd_, nullptr, room.left + (room.right - room.left - w) / 2,
                 room.top + (room.bottom - room.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The start hint depends on whether a planner folder was restored.
  SetHint(appcore::HintAtStart(!plannerFolder_.empty()));
  restoring_ = false;
}

// A checked box means additional waypoints, so SetCachesOnly gets the opposite. Only a
// ConverterCore takes this option.
void MainWindow::ApplyAdditionalWaypoints() {
  if (auto* converter = dynamic_cast<appcore::ConverterCore*>(core_.get())) {
    converter->SetCachesOnly(SendMessageW(AdditionalWaypoints, BM_GETCHECK, 0, 0) != BST_CHECKED);
  }
}

void MainWindow::AdditionalWaypointsToggled() {
  const bool checked = SendMessageW(AdditionalWaypoints, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // Written only on a user's toggle; during restoring the value was just read from the settings.
  if (!restoring_) settings_.SetString(kAdditionalWaypointsKey, checked ? L"1" : L"0");
  ApplyAdditionalWaypoints();
  // A ZIP file prepared with the other choice is prepared again: its count
  // and its members follow the check box.
  const auto* converter = dynamic_cast<const appcore::ConverterCore*>(core_.get());
  // Reloads only when something is prepared, no conversion runs, and the prepared file came from a
  // ZIP (its members are listed).
  if (!restoring_ && !converting_ && !preparedPlanner_.empty() && converter != nullptr &&
      !converter->zip_members().empty())
    LoadFile(chosenFile_);
}

// Kept as raw bytes; RestoreSettings checks their size before using them.
void MainWindow::SavePlacement() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(hwnd_, &placement))
    settings_.SetBinary(kPlacementKey, &placement, sizeof placement);
}

void MainWindow::StartPlannerSearch() {
  // The route planner's folder: under the program folders, or where Windows
  // redirects an older program's writes into them (the user's VirtualStore).
  std::vector<std::filesystem::path> starts;
  for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFilesX86, &FOLDERID_ProgramFiles}) {
    const std::wstring folder = KnownFolder(*id);
    if (!folder.empty()) starts.push_back(PathOf(folder));
  }
  const std::wstring local = KnownFolder(FOLDERID_LocalAppData);
  if (!local.empty()) {
    starts.push_back(PathOf(local + L"\\VirtualStore\\Program Files (x86)"));
    starts.push_back(PathOf(local + L"\\VirtualStore\\Program Files"));
  }
  // Sorting and unique remove duplicates, such as both known folders naming the same place.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // starts is copied into the thread. The thread writes only found_, under searchMutex_, and then
  // posts kSearchDone. max_depth and max_folders limit how far it walks.
  search_ = std::thread([this, starts] {
    appcore::PlannerSearchLimits limits;
    limits.max_depth = 4;
    limits.max_folders = 50000;
    std::vector<std::filesystem::path> found;
    try {
      found = appcore::FindPlannerFolders(starts, limits, &stopSearch_);
    } catch (const std::exception&) {
      // A folder that cannot be read ends the search with nothing to offer;
      // the tree and the typed path still reach every folder.
    }
    {
      const std::lock_guard<std::mutex> lock(searchMutex_);
      found_ = std::move(found);
    }
    PostMessageW(hwnd_, kSearchDone, 0, 0);
  });
}

void MainWindow::PlannerSearchDone() {
  // The thread has posted its last message, so only its exit remains to wait for.
  if (search_.joinable()) search_.join();
  std::vector<std::filesystem::path> found;
  {
    const std::lock_guard<std::mutex> lock(searchMutex_);
    found = found_;
  }
  // Offered at the top of the tree, in their order.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const std::wstring path = it->wstring();
    plannerTree_->AddRoot(path, path, true);
  }
  // Found folders become the choice only when none is chosen and no conversion runs. A single one
  // is taken at once; several are only offered with a hint.
  if (!plannerFolder_.empty() || found.empty() || converting_) return;
  if (found.size() == 1) {
    SetPlannerFolder(found.front().wstring(), true);
    SetHint(appcore::HintPlannerFound(Utf8(found.front().wstring())));
  } else {
    SetHint(appcore::HintPlannersFound(static_cast<int>(found.size())));
  }
}

// The GPX radio decides; anything else counts as db.
appcore::SourceKind MainWindow::Kind() const {
  return SendMessageW(RadioButton2, BM_GETCHECK, 0, 0) == BST_CHECKED
             ? appcore::SourceKind::kGpx
             : appcore::SourceKind::kTextDatabase;
}

// Sets both radios, because a call from code clicks neither of them. Then the core's kind and,
// unless restoring, the kept kind are set, and the list is refilled with what the core now
// accepts.
void MainWindow::SetKind(appcore::SourceKind kind) {
  const bool gpx = kind == appcore::SourceKind::kGpx;
  SendMessageW(RadioButton1, BM_SETCHECK, gpx ? BST_UNCHECKED : BST_CHECKED, 0);
  SendMessageW(RadioButton2, BM_SETCHECK, gpx ? BST_CHECKED : BST_UNCHECKED, 0);
  core_->SetSourceKind(kind);
  if (!restoring_) settings_.SetString(kKindKey, gpx ? L"gpx" : L"db");
  RefreshFileList();
}

// Lists the files in sourceFolder_ that the core accepts, sorted without regard to case, and
// selects chosenFile_ if it is among them. Redraw is off while the list is rebuilt.
void MainWindow::RefreshFileList() {
  SendMessageW(ShellListView1, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(ShellListView1);
  files_.clear();
  if (!sourceFolder_.empty()) {
    WIN32_FIND_DATAW found;
    // A root such as "C:\\" already ends in a separator.
    const std::wstring folder =
        sourceFolder_.back() == L'\\' ? sourceFolder_ : sourceFolder_ + L'\\';
    HANDLE find = FindFirstFileExW((folder + L'*').c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // Folders are skipped; only files are offered.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring path = folder + found.cFileName;
        if (core_->AcceptsItem(Utf8(path), false)) files_.push_back(path);
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    std::sort(files_.begin(), files_.end(), [](const std::wstring& a, const std::wstring& b) {
      return lstrcmpiW(a.c_str(), b.c_str()) < 0;
    });
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::wstring name = FileName(files_[i]);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iImage = SystemIcon(name, true, FILE_ATTRIBUTE_NORMAL);
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(name.c_str());
    // lParam is the index in files_. Rows are inserted in files_'s order, so a row's index and its
    // file agree.
    item.lParam = static_cast<LPARAM>(i);
    ListView_InsertItem(ShellListView1, &item);
    if (files_[i] == chosenFile_) {
      ListView_SetItemState(ShellListView1, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED,
                            LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
  // Without a selected file, the focus frame goes to the first row, so Space and Enter have a file
  // to take.
  if (!files_.empty() && ListView_GetNextItem(ShellListView1, -1, LVNI_FOCUSED) < 0)
    ListView_SetItemState(ShellListView1, 0, LVIS_FOCUSED, LVIS_FOCUSED);
  SendMessageW(ShellListView1, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(ShellListView1, nullptr, TRUE);
}

// Loads the selected file, or the focused one when the keyboard reached the list without a
// selection.
void MainWindow::ClickFileInList() {
  int index = ListView_GetNextItem(ShellListView1, -1, LVNI_SELECTED);
  if (index < 0) {
    // Reached by the keyboard: the item with the focus frame is meant.
    index = ListView_GetNextItem(ShellListView1, -1, LVNI_FOCUSED);
    if (index >= 0) ListView_SetItemState(ShellListView1, index, LVIS_SELECTED, LVIS_SELECTED);
  }
  // With no usable row, the hint asks for a file.
  if (index < 0 || static_cast<std::size_t>(index) >= files_.size()) {
    SetHint(appcore::HintChooseFileInList());
    return;
  }
  LoadFile(files_[static_cast<std::size_t>(index)]);
}

// Enter in a path field sets the typed folder, made absolute. In the list it loads the file, and
// in a tree it opens or closes the selected item. On one of the four enabled push buttons it
// clicks the button; other controls ignore it.
void MainWindow::OnEnter() {
  const HWND focus = GetFocus();
  if (focus == PlannerPath) {
    const std::wstring typed = WindowText(PlannerPath);
    if (!typed.empty()) SetPlannerFolder(FullPath(typed), true);
  } else if (focus == SourcePath) {
    // The folder's files are the next step.
    const std::wstring typed = WindowText(SourcePath);
    if (!typed.empty()) SetSourceFolder(FullPath(typed), true);
    if (!files_.empty()) SetFocus(ShellListView1);
  } else if (focus == ShellListView1) {
    ClickFileInList();
  } else if (focus == ShellTreeView1 || focus == ShellTreeView2) {
    const HTREEITEM item = TreeView_GetSelection(focus);
    if (item != nullptr) TreeView_Expand(focus, item, TVE_TOGGLE);
  } else if (focus != nullptr && IsWindowEnabled(focus) &&
             (GetWindowLongPtrW(focus, GWL_STYLE) & BS_TYPEMASK) == BS_PUSHBUTTON &&
             (focus == Button1 || focus == CancelButton || focus == PlannerBrowse ||
              focus == SourceBrowse)) {
    // BM_CLICK makes the button send its own WM_COMMAND.
    SendMessageW(focus, BM_CLICK, 0, 0);
  }
}

// Shows the folder in the tree and the edit field and stores it in `chosen`. Returns whether it
// differs from the previous choice, so callers act only on a change. For example, "D:\\prog.mov\\"
// is stored as "D:\\prog.mov", which compares equal to an earlier "D:\\prog.mov".
bool MainWindow::ShowChosenFolder(FolderTree& tree, HWND edit, const std::wstring& folder,
                                  bool select_in_tree, std::wstring& chosen) {
  const std::wstring path = WithoutTrailingSeparator(folder);
  if (select_in_tree) {
    selectingInTree_ = true;
    tree.Select(path);
    selectingInTree_ = false;
  }
  SetWindowTextW(edit, path.c_str());
  if (path == chosen) return false;
  chosen = path;
  return true;
}

void MainWindow::SetPlannerFolder(const std::wstring& folder, bool select_in_tree) {
  if (ShowChosenFolder(*plannerTree_, PlannerPath, folder, select_in_tree, plannerFolder_))
    PlannerFolderChanged();
}

// An unchanged folder leaves the list and the settings as they are.
void MainWindow::SetSourceFolder(const std::wstring& folder, bool select_in_tree) {
  if (!ShowChosenFolder(*sourceTree_, SourcePath, folder, select_in_tree, sourceFolder_)) return;
  if (!restoring_) settings_.SetString(kSourceKey, sourceFolder_);
  RefreshFileList();
}

// Keeps the folder and refreshes Start; without a chosen file it only shows a hint. With a file,
// staging for a different folder is dropped at once, but preparing for the new folder waits for
// the timer, so walking through the tree loads nothing on the way.
void MainWindow::PlannerFolderChanged() {
  if (!restoring_) settings_.SetString(kPlannerKey, plannerFolder_);
  UpdateStartButton();
  if (chosenFile_.empty()) {
    if (!plannerFolder_.empty() && !restoring_) SetHint(appcore::HintClickFile());
    return;
  }
  // What was prepared belongs to the old folder; the chosen file is prepared
  // again for the new one.
  if (!preparedPlanner_.empty() && preparedPlanner_ != plannerFolder_) {
    core_->DiscardStaging();
    preparedPlanner_.clear();
    UpdateStartButton();
  }
  SetTimer(hwnd_, kPrepareTimer, kPrepareAgainMs, nullptr);
}

// Runs when the timer fires. A folder not recognised as prog.mov and not yet confirmed gets only a
// hint here; the question is asked when the user clicks the file.
void MainWindow::PrepareAgain() {
  if (chosenFile_.empty() || converting_ || plannerFolder_.empty()) return;
  // Already prepared for this folder, so there is nothing to do.
  if (plannerFolder_ == preparedPlanner_) return;
  if (!appcore::IsProgMovFolder(PathOf(plannerFolder_)) &&
      confirmedFolders_.count(plannerFolder_) == 0) {
    SetHint(appcore::HintNotProgMov(Utf8(plannerFolder_)));
    return;
  }
  LoadFile(chosenFile_);
}

void MainWindow::ChoosePlannerFolder() {
  if (converting_) return;
  const std::wstring folder =
      PickWithDialog(hwnd_, true, plannerFolder_, L"Den Ordner prog.mov des Routenplaners wählen");
  if (!folder.empty()) SetPlannerFolder(folder, true);
}

void MainWindow::ChooseSourceFolder() {
  if (converting_) return;
  const std::wstring folder = PickWithDialog(
      hwnd_, true, sourceFolder_, L"Den Ordner wählen, in den die Datei heruntergeladen wurde");
  if (!folder.empty()) SetSourceFolder(folder, true);
}

// The open dialog starts in the source folder, or in Downloads when none is chosen.
void MainWindow::OpenActionTriggered() {
  if (converting_) return;
  std::wstring start = sourceFolder_;
  if (start.empty()) start = KnownFolder(FOLDERID_Downloads);
  const std::wstring file = PickWithDialog(hwnd_, false, start, L"Heruntergeladene Datei öffnen");
  if (!file.empty()) OpenFile(file);
}

void MainWindow::AboutActionTriggered() {
  const std::string text =
      "travoxa " TRAVOXA_VERSION
      "\n\nLegt heruntergeladene Geocache-Listen (GPX-Dateien von Geocaching und Opencaching, "
      "*.db-Textlisten) als Adressbuch im Ordner prog.mov des Routenplaners an.\n\nLizenzen\nDie "
      "Sortiertabellen der Access-Indizes stammen aus Jackcess: Apache License, Version 2.0 "
      "(siehe die Datei NOTICE.txt).";
  MessageBoxW(hwnd_, Wide(text).c_str(), L"Über travoxa", MB_OK | MB_ICONINFORMATION);
}

// Opens a file from the command line, a drop or the menu. The file must exist, must not be a
// folder, and its name must tell its kind; then the kind, source folder and list follow it, and
// the file is loaded.
void MainWindow::OpenFile(const std::wstring& given) {
  if (converting_) return;
  const std::wstring path = FullPath(given);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // The warning is shown through ShowOutcome.
    ShowOutcome(
        appcore::Outcome::Warning({}).Because(appcore::Reason::kSourceUnreadable, Utf8(path)));
    return;
  }
  const std::optional<appcore::SourceKind> kind = travoxa::SourceTypeOfFileName(Utf8(path));
  if (!kind) {
    ShowOutcome(
        appcore::Outcome::Warning({}).Because(appcore::Reason::kNotASource, FileNameText(path)));
    return;
  }
  SetKind(*kind);
  // chosenFile_ is set before the folder so that a refresh selects it. The loop below also selects
  // it when the folder did not change, and scrolls it into view.
  chosenFile_ = path;
  SetSourceFolder(FolderOf(path), true);
  // The list shows the folder's files; the file is selected there as a click would.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i] == chosenFile_) {
      ListView_SetItemState(ShellListView1, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED,
                            LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(ShellListView1, static_cast<int>(i), FALSE);
    }
  }
  LoadFile(path);
}

// Prepares `file` for the current planner folder by calling the core's Click under RunBusy. Any
// earlier preparation is forgotten first, so Start stays off until this one succeeds. Without a
// planner folder, or without consent for a folder not recognised as prog.mov, staging is dropped
// and only a hint is shown.
void MainWindow::LoadFile(const std::wstring& file) {
  if (converting_) return;
  // A pending prepare would only load the same file again.
  KillTimer(hwnd_, kPrepareTimer);
  chosenFile_ = file;
  preparedPlanner_.clear();
  UpdateTitle();
  UpdateStartButton();
  const std::string name = FileNameText(file);
  const std::wstring planner = plannerFolder_;
  if (planner.empty()) {
    core_->DiscardStaging();
    SetHint(appcore::HintChosenWithoutPlanner(name));
    return;
  }
  if (!ConfirmPlannerFolder(planner)) {
    core_->DiscardStaging();
    SetHint(appcore::HintNotPreparedChoosePlanner(name));
    return;
  }
  // A kind the user chose for this file earlier is handed to the converter; an empty choice leaves
  // the decision to it.
  const auto choice = dialectChoices_.find(file);
  const std::string dialect = choice == dialectChoices_.end() ? std::string() : choice->second;
  auto* converter = dynamic_cast<appcore::ConverterCore*>(core_.get());
  if (converter != nullptr) converter->SetDialectOverride(dialect);

  const appcore::SourceKind kind = Kind();
  const std::filesystem::path path = PathOf(file);
  const std::filesystem::path plannerPath = PathOf(planner);
  SetHint(appcore::HintLoading(name));
  const appcore::Outcome outcome = RunBusy([&] { return core_->Click(path, kind, plannerPath); });

  // A GPX file whose kind neither its letter nor its links and codes tell:
  // ask for its kind and load it again as that kind.
  const bool mixed = outcome.reason == appcore::Reason::kDialectMixed;
  // Asks only when no kind was set for this load. The reload below has one set, so it cannot ask
  // again, and its outcome is shown as it is.
  if (converter != nullptr && kind == appcore::SourceKind::kGpx && dialect.empty() &&
      (outcome.reason == appcore::Reason::kDialectUnknown || mixed)) {
    // The core gives the letter in Windows-1252; it is converted for the question's text.
    const std::string chosen =
        AskDialect(file, text::Windows1252ToUtf8(core_->dialect_letter()), mixed);
    if (chosen.empty()) {
      SetHint(appcore::HintDialectNotChosen(name));
      UpdateStartButton();
      return;
    }
    dialectChoices_[file] = chosen;
    LoadFile(file);
    return;
  }

  ShowOutcome(outcome);
  // Once prepared, the folder and kind are remembered: Start compares preparedPlanner_ with the
  // folder shown, and StartClick uses preparedKind_ rather than the radios.
  if (core_->start_enabled()) {
    preparedPlanner_ = planner;
    preparedKind_ = kind;
    const std::filesystem::path book = appcore::AddressBookFolder(plannerPath, core_->base_name());
    SetHint(appcore::HintReady(
        name, Utf8(book.wstring()),
        converter != nullptr ? converter->zip_members() : std::vector<std::string>{}));
  } else {
    // When not prepared, the hint gives the first line of the outcome's message.
    SetHint(appcore::HintNotPreparedBecause(name, FirstLine(MessageOf(outcome))));
  }
  UpdateStartButton();
}

// Returns "g" or "o" for the two buttons, and an empty string for Abbrechen or a closed dialog.
// The Geocaching button is the default.
std::string MainWindow::AskDialect(const std::wstring& file, const std::string& letter,
                                   bool mixed) {
  constexpr int kG = 1001;
  constexpr int kO = 1002;
  const int chosen =
      Ask(hwnd_, TD_INFORMATION_ICON, appcore::DialectQuestion(FileNameText(file)),
          appcore::DialectQuestionDetail(letter, mixed),
          {{kG, L"Geocaching-Datei"}, {kO, L"Opencaching-Datei"}, {IDCANCEL, L"Abbrechen"}}, kG);
  if (chosen == kG) return "g";
  if (chosen == kO) return "o";
  return {};
}

// A recognised prog.mov folder needs no question. Any other folder is asked about, with cancel as
// the default, and a yes is kept in confirmedFolders_ for as long as the window lives.
bool MainWindow::ConfirmPlannerFolder(const std::wstring& folder) {
  if (appcore::IsProgMovFolder(PathOf(folder)) || confirmedFolders_.count(folder) != 0) return true;
  constexpr int kWrite = 1001;
  const int chosen =
      Ask(hwnd_, TD_WARNING_ICON, appcore::NotProgMovQuestion(Utf8(folder)),
          appcore::NotProgMovQuestionDetail(),
          {{kWrite, L"Trotzdem hierhin schreiben"}, {IDCANCEL, L"Abbrechen"}}, IDCANCEL);
  if (chosen != kWrite) return false;
  confirmedFolders_.insert(folder);
  return true;
}

// Runs only while Start is enabled. It disables the inputs, moves the focus to Cancel, and notes
// the planner and book folders for the result, because preparedPlanner_ is cleared: this run uses
// up the staging. While the worker runs core_->Start with the prepared kind, the window takes its
// updates every kWorkerTimerMs, and the end arrives as kWorkerDone.
void MainWindow::StartClick() {
  if (converting_ || !IsWindowEnabled(Button1)) return;
  const appcore::SourceKind kind = preparedKind_;
  EnableWindow(Button1, FALSE);
  SetInputsEnabled(false);
  EnableWindow(CancelButton, TRUE);
  SetFocus(CancelButton);
  cancelRequested_ = false;
  conversionPlanner_ = preparedPlanner_;
  conversionBook_ =
      appcore::AddressBookFolder(PathOf(preparedPlanner_), core_->base_name()).wstring();
  preparedPlanner_.clear();
  SetHint(appcore::HintConverting(FileNameText(chosenFile_)));
  SetStatus("");
  sinceRedraw_ = sinceProgress_ = std::chrono::steady_clock::now();
  // {-1, -1} matches no real range, so the worker's first progress call always passes.
  workerRange_ = {-1, -1};
  // converting_ is set before the worker exists, so no handler can start a second run or load a
  // file meanwhile.
  converting_ = true;
  SetTimer(hwnd_, kWorkerTimer, kWorkerTimerMs, nullptr);
  worker_ = std::thread([this, kind] {
    try {
      // workerOutcome_ is read only after the join in ConversionEnded.
      workerOutcome_ = core_->Start(kind);
    } catch (const std::exception& error) {
      // The engine's errors end the conversion; their text is Windows-1252.
      workerOutcome_ = appcore::Outcome::Error(text::Windows1252ToUtf8(error.what()));
    }
    PostMessageW(hwnd_, kWorkerDone, 0, 0);
  });
}

// Cancel is disabled at once so it cannot be pressed twice. The worker returns by itself, and
// ConversionEnded follows.
void MainWindow::CancelClick() {
  if (!converting_) return;
  EnableWindow(CancelButton, FALSE);
  cancelRequested_ = true;
  SetHint(appcore::HintCancelling());
  core_->Cancel();
}

// Joins the worker, takes its last posted update, and then reads the final progress and pane from
// the core directly. When a close was asked for during the run, the window closes here instead of
// showing the result.
void MainWindow::ConversionEnded() {
  if (!worker_.joinable()) return;
  worker_.join();
  converting_ = false;
  KillTimer(hwnd_, kWorkerTimer);
  TakeWorkerUpdate();
  EnableWindow(CancelButton, FALSE);
  SetInputsEnabled(true);
  // The worker is gone: the core's state may be read directly again.
  ApplyProgress(core_->progress_minimum(), core_->progress_maximum(), core_->progress_position());
  ShowPane(kPaneLimit);
  UpdateStartButton();
  if (closeAfterConversion_) {
    core_->DiscardStaging();
    SavePlacement();
    DestroyWindow(hwnd_);
    return;
  }
  ShowConversionResult(workerOutcome_);
}

// A failure resets the bar and shows one box. A success fills the bar and asks whether to open the
// planner folder.
void MainWindow::ShowConversionResult(const appcore::Outcome& outcome) {
  const std::string name = FileNameText(chosenFile_);
  const std::string message = MessageOf(outcome);
  if (!outcome.succeeded()) {
    // The kind chosen for the file was wrong: the next click asks again.
    if (outcome.reason == appcore::Reason::kNotOfChosenDialect) dialectChoices_.erase(chosenFile_);
    // Nothing was put in place: the bar and the status line say so, and the
    // box holds the one message.
    SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(progressMinimum_), 0);
    SetStatus(outcome.reason == appcore::Reason::kCancelled ? "Abgebrochen" : "Nicht umgewandelt");
    // A file that is damaged is downloaded again before a new try.
    const bool damaged = outcome.reason == appcore::Reason::kNothingConverted ||
                         outcome.reason == appcore::Reason::kNoLineConverted ||
                         outcome.reason == appcore::Reason::kNoWaypointBehindHeader ||
                         outcome.reason == appcore::Reason::kConversionError;
    SetHint(appcore::HintNotConvertedBecause(name, FirstLine(message), damaged));
    ShowOutcome(outcome);
    return;
  }
  // A finished run leaves the bar full.
  SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(progressMaximum_), 0);
  SetStatus(appcore::ProgressText(progressMaximum_, progressMaximum_));
  SetHint(outcome.reason == appcore::Reason::kRowsRefused ? appcore::HintDoneWithRowsRefused(name)
                                                          : appcore::HintDone(name));
  std::int64_t caches = 0;
  // Statements are counted two per cache, so 300 statements report 150 caches.
  if (const auto* converter = dynamic_cast<const appcore::ConverterCore*>(core_.get()))
    caches = converter->last_result().statements / 2;
  const std::filesystem::path book = PathOf(conversionBook_);
  const std::string text =
      appcore::ConversionSummary(message, outcome.reason == appcore::Reason::kNone, caches,
                                 Utf8(conversionBook_), Utf8(book.stem().wstring()));
  // The first line is the outcome's message, the rest what was written where.
  const std::size_t first = text.find('\n');
  constexpr int kOpenFolder = 1001;
  // The main instruction is the first line. The content starts at the first non-newline character
  // after it, skipping blank lines, and is empty when there is no second line.
  const int chosen = Ask(
      hwnd_, outcome.reason == appcore::Reason::kNone ? TD_INFORMATION_ICON : TD_WARNING_ICON,
      text.substr(0, first),
      first == std::string::npos ? std::string() : text.substr(text.find_first_not_of('\n', first)),
      {{IDOK, L"OK"}, {kOpenFolder, L"Ordner prog.mov öffnen"}}, IDOK);
  if (chosen == kOpenFolder) {
    // Opens the planner folder itself in the shell, not the address book's folder.
    ShellExecuteW(hwnd_, L"open", conversionPlanner_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

// An outcome without a box shows nothing.
void MainWindow::ShowOutcome(const appcore::Outcome& outcome) {
  if (outcome.box == appcore::Outcome::Box::kNone) return;
  Inform(hwnd_, outcome.box, MessageOf(outcome));
}

// During a conversion the user chooses between stopping and going on, with going on as the
// default. Stopping cancels and sets closeAfterConversion_, so ConversionEnded closes the window,
// and a further close meanwhile is ignored. The !converting_ check covers a conversion that ended
// while the dialog was open.
void MainWindow::OnClose() {
  if (converting_) {
    if (closeAfterConversion_) return;
    constexpr int kStop = 1001;
    constexpr int kGoOn = 1002;
    const int chosen =
        Ask(hwnd_, TD_WARNING_ICON, appcore::kConvertingOnClose, appcore::kConvertingOnCloseDetail,
            {{kStop, L"Abbrechen und beenden"}, {kGoOn, L"Weiter umwandeln"}}, kGoOn);
    if (chosen != kStop || !converting_) return;
    closeAfterConversion_ = true;
    CancelClick();
    return;
  }
  // An address book prepared but not converted is given up.
  core_->DiscardStaging();
  preparedPlanner_.clear();
  SavePlacement();
  DestroyWindow(hwnd_);
}

// Start is on only when no conversion runs, the core allows a start, and the preparation was made
// for the folder now shown.
void MainWindow::UpdateStartButton() {
  EnableWindow(Button1, !converting_ && core_->start_enabled() && !preparedPlanner_.empty() &&
                            preparedPlanner_ == plannerFolder_);
}

// The title shows the chosen file's name in front of the program's name.
void MainWindow::UpdateTitle() {
  const std::wstring title =
      chosenFile_.empty() ? std::wstring(kTitle) : FileName(chosenFile_) + L" – travoxa";
  SetWindowTextW(hwnd_, title.c_str());
}

// hintText_ keeps the wide text because the tool tip reads it by pointer.
void MainWindow::SetHint(const std::string& text) {
  hintText_ = Wide(text);
  SetWindowTextW(HintLabel, hintText_.c_str());
}

void MainWindow::SetStatus(const std::string& text) {
  SetWindowTextW(StatusLabel, Wide(text).c_str());
}

// These are the controls and menu commands that could change a choice during a run; Start and
// Cancel are handled by the callers.
void MainWindow::SetInputsEnabled(bool enabled) {
  for (HWND control :
       {ShellTreeView1, PlannerPath, PlannerBrowse, RadioButton1, RadioButton2, ShellTreeView2,
        SourcePath, SourceBrowse, ShellListView1, AdditionalWaypoints}) {
    EnableWindow(control, enabled ? TRUE : FALSE);
  }
  HMENU menu = GetMenu(hwnd_);
  EnableMenuItem(menu, kOpenCommand, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu, kChooseFolderCommand, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// A maximum below the minimum is raised to the minimum, and the position is clamped into the
// range: (0, -5, 3) shows 0 of 0. The status line counts only during a conversion.
void MainWindow::ApplyProgress(int minimum, int maximum, int position) {
  progressMinimum_ = minimum;
  progressMaximum_ = std::max(maximum, minimum);
  SendMessageW(ProgressBar1, PBM_SETRANGE32, static_cast<WPARAM>(minimum),
               static_cast<LPARAM>(progressMaximum_));
  const int shown = std::clamp(position, minimum, progressMaximum_);
  SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(shown), 0);
  if (converting_) SetStatus(appcore::ProgressText(shown, progressMaximum_));
}

void MainWindow::ShowPaneText(const std::u16string& text) {
  SetWindowTextW(RichEdit1, WithCrLf(text).c_str());
}

// The pane shows at most `limit` of the core's text, with paneUtf8_ passed to PaneText.
void MainWindow::ShowPane(std::size_t limit) {
  ShowPaneText(appcore::PaneText(core_->pane_prefix(limit), core_->pane_size(), limit, paneUtf8_));
}

// Runs a window-thread call into the core under the wait cursor with busy_ set, so the observer
// callbacks during it redraw sparingly. An exception becomes an error outcome. Afterwards the bar
// and the pane are set from the core's final state.
template <typename Work>
appcore::Outcome MainWindow::RunBusy(Work work) {
  const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  busy_ = true;
  sinceRedraw_ = sinceProgress_ = std::chrono::steady_clock::now();
  SetStatus("");
  appcore::Outcome outcome;
  try {
    outcome = work();
  } catch (const std::exception& error) {
    // The engine's errors end the handler; their text is Windows-1252.
    outcome = appcore::Outcome::Error(text::Windows1252ToUtf8(error.what()));
  }
  busy_ = false;
  ApplyProgress(core_->progress_minimum(), core_->progress_maximum(), core_->progress_position());
  // The pane shows the source in its own encoding, decided on what it shows.
  paneUtf8_ = appcore::LooksLikeUtf8(core_->pane_prefix(kPaneLimit));
  ShowPane(kPaneLimit);
  SetCursor(previous);
  return outcome;
}

// Core callbacks come either on the window thread (inside RunBusy) or on the worker; this tells
// them apart.
bool MainWindow::OnWorkerThread() const { return GetCurrentThreadId() != windowThread_; }

void MainWindow::ProgressChanged(int minimum, int maximum, int position) {
  const auto now = std::chrono::steady_clock::now();
  if (OnWorkerThread()) {
    // Many times a second from the conversion: passed on a few times a second.
    const bool sameRange = minimum == workerRange_.first && maximum == workerRange_.second;
    // A new range always passes; the same range passes at most every 40 ms, so a call 10 ms after
    // the last one with an equal range is dropped.
    if (sameRange && now - sinceProgress_ < kBusyProgress) return;
    workerRange_ = {minimum, maximum};
    sinceProgress_ = now;
    // Only the latest values are kept; the timer takes them.
    const std::lock_guard<std::mutex> lock(updateMutex_);
    update_.progress = true;
    update_.minimum = minimum;
    update_.maximum = maximum;
    update_.position = position;
    return;
  }
  const bool sameRange = minimum == progressMinimum_ && maximum == progressMaximum_;
  // On the window thread, only a busy call is thinned; when idle, every change is shown.
  if (busy_ && sameRange && now - sinceProgress_ < kBusyProgress) return;
  sinceProgress_ = now;
  ApplyProgress(minimum, maximum, position);
  // The message loop does not run during the busy call, so UpdateWindow paints the bar now.
  if (busy_) UpdateWindow(ProgressBar1);
}

// Shows a changed pane: from the worker it is handed over through update_, on the window thread it
// is shown directly.
void MainWindow::PaneChanged() {
  const auto now = std::chrono::steady_clock::now();
  if (OnWorkerThread()) {
    // The core's text belongs to the worker: the shown beginning is copied here.
    if (now - sinceRedraw_ < kBusyRedraw) return;
    sinceRedraw_ = now;
    // The text is built on the worker outside the lock and only moved in under it.
    std::u16string text = appcore::PaneText(core_->pane_prefix(kBusyPaneLimit), core_->pane_size(),
                                            kBusyPaneLimit, paneUtf8_);
    const std::lock_guard<std::mutex> lock(updateMutex_);
    update_.pane = true;
    update_.paneText = std::move(text);
    return;
  }
  // When idle, the pane shows the full limit at once; when busy, it shows the smaller limit at
  // most every 250 ms.
  if (!busy_) {
    ShowPane(kPaneLimit);
    return;
  }
  if (now - sinceRedraw_ >= kBusyRedraw) {
    ShowPane(kBusyPaneLimit);
    UpdateWindow(RichEdit1);
    sinceRedraw_ = now;
  }
}

// Moves the pending update out under the lock and resets it, then applies it outside the lock, so
// the worker waits only for the swap.
void MainWindow::TakeWorkerUpdate() {
  WorkerUpdate taken;
  {
    const std::lock_guard<std::mutex> lock(updateMutex_);
    taken = std::move(update_);
    update_ = WorkerUpdate();
  }
  if (taken.progress) ApplyProgress(taken.minimum, taken.maximum, taken.position);
  if (taken.pane) ShowPaneText(taken.paneText);
}

void MainWindow::StartEnabledChanged(bool) {
  if (OnWorkerThread()) return;  // the window updates the button when the conversion ends
  UpdateStartButton();
}

}  // namespace win32ui
