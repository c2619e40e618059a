/*
 * Starts the IDE. RunIde names the application, builds the QApplication and runs Run inside a
 * catch that turns a std::exception into an error box and status 1. Run parses the arguments after
 * the program name and answers help, usage errors and headless compiles without opening a window.
 * Otherwise it builds the dialogs, the main window and the debugger in that order, wires them to
 * each other and enters the event loop. HasDisplay lets a caller decide beforehand whether a
 * window can be shown at all.
 */
#include "ide_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "command_line.h"
#include "compile_host.h"
#include "ide_debugger.h"
#include "user_dialogs.h"
#include "volmar_ide.h"

namespace volide {

namespace {

int Run(QApplication& app) {
  std::vector<std::string> args;
  const QStringList arguments = QCoreApplication::arguments();
  // Entry 0 is the program itself, so the loop starts at 1; each argument becomes a native path
  // before it is parsed.
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(ToNativePath(arguments[i]));
  const CommandLine line = ParseCommandLine(args);
  switch (line.mode) {
    case CommandLine::Mode::Help:
      std::fputs(kUsageText, stdout);
      return 0;
    case CommandLine::Mode::Usage:
      std::fprintf(stderr, "volide: %s\n%s", line.error.c_str(), kUsageText);
      // Bad use exits with 2, apart from the 0 of help.
      return 2;
    case CommandLine::Mode::Compile:
      return HeadlessCompile(line.file, stdout);
    case CommandLine::Mode::Window:
      break;
  }

  UserDialogs dialogs;
  TVolmarIDE window(dialogs);
  // The window is built with the dialogs, so the dialogs can take it as their parent only
  // afterwards.
  dialogs.SetParent(&window);
  // The debugger window, reached through Debug and Debug Only.
  IdeDebugger debugger(window);
  window.SetDebugger(&debugger);
  // Queued, so quitting happens after the Closed handler has returned rather than inside it.
  QObject::connect(&window, &TVolmarIDE::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  // Shown maximised; without a window manager to do that, the window
  // takes the screen's free area itself.
  if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  if (!line.file.empty()) window.OpenFromCommandLine(line.file);
  return app.exec();
}

}  // namespace

bool HasDisplay(int argc, char** argv) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* v = std::getenv(name); v && *v) return true;
  // A -platform argument names Qt's platform on the command line, so a window is possible even
  // when no display variable is set.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  return false;
}

int RunIde(int argc, char** argv) {
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral("volide"));
  QApplication app(argc, argv);
  try {
    return Run(app);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), QString::fromLocal8Bit(e.what()));
    return 1;
  }
}

}  // namespace volide
