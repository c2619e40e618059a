// volide: the Volmar/Nexora IDE.  "volide --compile PATH" compiles without
// a display; "volide [FILE]" opens the window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "compile_host.h"
#include "ide_app.h"

int main(int argc, char** argv) {
  // The paths that need no display come first: Qt is not started for them.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--compile") {
    const volide::CommandLine line = volide::ParseCommandLine(args);
    if (line.mode != volide::CommandLine::Mode::Compile) {
      std::fprintf(stderr, "volide: %s\n%s", line.error.c_str(), volide::kUsageText);
      return 2;
    }
    return volide::HeadlessCompile(line.file, stdout, line.stackDepths);
  }
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(volide::kUsageText, stdout);
      return 0;
    }
  }
  if (!volide::HasDisplay(argc, argv)) {
    std::fprintf(stderr, "volide: no display to open the window on (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n%s",
                 volide::kUsageText);
    return 2;
  }
  return volide::RunIde(argc, argv);
}
