// travoxa: the window of the converter. Start-up sets the title "travoxa", creates
// the main window and the (never shown) second window and runs the event loop until
// the main window closes.
#include "application.h"
#include "form1.h"
#include "form2.h"
#include "window_core.h"

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  WindowCore made = NewWindowCore(ProgramTemplateRoot());
  TForm1 Form1(std::move(made.core));
  Form1.SetDatabases(made.EDB1, made.EDB2);
  TForm2 Form2;
  Form1.show();
  return app.exec();
}
