// voldebug: the debugger window on its own, for a program compiled
// elsewhere: voldebug [--sim] [--port DEVICE] PROG.tkn.  With --sim the
// link goes to a virtual module started in this process.  The loader's
// settings are automatic: the token file's directives decide.
#include <QApplication>
#include <cstdio>
#include <string>

#include "debug_dlg.h"
#include "virtual_module_port.h"

namespace {

const char kUsage[] =
    "usage: voldebug [--sim | --port DEVICE] PROG.tkn\n"
    "  --sim          the virtual module, started in this process\n"
    "  --port DEVICE  the serial device the module is on\n";

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  using volmar::debugger::ui::TDebugDlg;
  volmar::debugger::PortChoice port;
  std::string program;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--sim")) {
      port.virtualModule = true;
    } else if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
      port.devicePath = args[++i].toStdString();
    } else if (args[i] == QLatin1String("--help") || args[i].startsWith(QLatin1Char('-')) || !program.empty()) {
      std::fputs(kUsage, args[i] == QLatin1String("--help") ? stdout : stderr);
      return args[i] == QLatin1String("--help") ? 0 : 2;
    } else {
      program = args[i].toStdString();
    }
  }
  if (program.empty() || (port.virtualModule == !port.devicePath.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  volmar::host::VirtualModulePort virtualModule;
  TDebugDlg window(nullptr, nullptr, &virtualModule);
  window.SetPortChoice(port);
  // As PrepareDebugger does with automatic settings: the default register
  // format and speed unless the token file says otherwise.
  window.SetRegisterFormat(volmar::kDefaultRegisterFormat);
  window.SetSpeedIndex(volmar::kDefaultLineSpeed);
  window.SetDownloadEnabled(window.LoadProgram(program, volmar::debugger::DebuggerSettings{}));
  window.ShowDebugger();
  return QApplication::exec();
}
