// The program: the Qt application object, the "C" number format, the application's start-up
// in its main window, then the event loop.
#include <QApplication>
#include <clocale>
#include <string>
#include <vector>

#include "platform/app_host.h"
#include "ui/qt/main_window.h"

int main(int argc, char** argv) {
  // The window class the companion program looks for (X11 takes it from the application
  // name).
  QCoreApplication::setApplicationName(kAppWindowClass);
  QApplication qapp(argc, argv);
  // Qt sets the user's locale; numbers in files (G-code, DXF, profile) are written in "C".
  std::setlocale(LC_NUMERIC, "C");

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  ui_qt::ProgramHost host;
  platform::set_app_host(&host);
  int code = 1;
  {
    CQuenvarApp app(&host);
    ui_qt::MainWindow window(&app, &host);
    host.attach(&app, &window);
    app.InitApplication();
    if (app.InitInstance(args, &window) && !host.ended()) code = qapp.exec();
    else code = host.ended() ? host.exit_code() : 1;
    app.ExitInstance();
    host.attach(nullptr, nullptr);
  }
  platform::set_app_host(nullptr);
  return code;
}
