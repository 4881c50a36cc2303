// travoxa.exe: the window of the converter on Windows. Start-up creates the
// main window and runs its message loop until it closes. A file named on the
// command line ("Öffnen mit", a file dropped on the program) is opened as a
// click on it in the file list would.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "appcore/converter_core.h"
#include "edb/edb_connect.h"
#include "main_window.h"
#include "platform/system.h"
#include "version.h"
#include "wide.h"

namespace {

// Provider errors the database components are asked to show, in a box.
class ProviderErrorBox : public edb::MessageReporter {
 public:
  ProviderErrorBox() : previous_(edb::SetMessageReporter(this)) {}
  ~ProviderErrorBox() override { edb::SetMessageReporter(previous_); }
  ProviderErrorBox(const ProviderErrorBox&) = delete;
  ProviderErrorBox& operator=(const ProviderErrorBox&) = delete;

  void Show(const std::string& caption, const std::string& text) override {
    MessageBoxW(nullptr, win32ui::Wide(text).c_str(), win32ui::Wide(caption).c_str(),
                MB_OK | MB_TASKMODAL);
  }

 private:
  edb::MessageReporter* previous_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return 1;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  ProviderErrorBox providerErrors;

  const std::filesystem::path program = platform::ProgramFile();
  auto core = std::make_unique<appcore::ConverterCore>(appcore::FindTemplateRoot(
      program.empty() ? std::filesystem::current_path() : program.parent_path()));
  int code = 1;
  {
    win32ui::MainWindow window(std::move(core));
    if (window.Create(show)) {
      int count = 0;
      PWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
      if (arguments != nullptr && count > 1) {
        const std::wstring argument = arguments[1];
        if (argument == L"--help" || argument == L"-h" || argument == L"/?" ||
            argument == L"--version") {
          MessageBoxW(nullptr,
                      L"travoxa " TRAVOXA_VERSION_W
                      L"\n\nAufruf: travoxa.exe [DATEI]\n\nLegt eine heruntergeladene "
                      L"Geocache-Liste (GPX oder *.db) als Adressbuch des Routenplaners an. "
                      L"Eine genannte Datei wird geöffnet, als wäre sie angeklickt.",
                      L"travoxa", MB_OK | MB_ICONINFORMATION);
        } else {
          window.OpenFileLater(argument);
        }
      }
      LocalFree(arguments);
      code = window.Run();
    }
  }
  CoUninitialize();
  return code;
}
