// volide's command line: the window with an optional primary file, the
// headless compile, and the usage text.
#pragma once

#include <string>
#include <vector>

namespace volide {

struct CommandLine {
  enum class Mode {
    Window,   // the IDE's window; `file`, when given, opens as the primary file
    Compile,  // --compile PATH: the compile dialog's run without a display
    Help,     // --help: the usage on standard output, exit 0
    Usage,    // a mistake: `error` and the usage on standard error, exit 2
  };
  Mode mode = Mode::Window;
  std::string file;
  bool stackDepths = false;  // --compile ... --stack-depths: also write BASE.stk
  std::string error;
};

// Reads the arguments after the program name.  Qt's own options (-platform
// and the like) must have been taken out already.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsageText;

}  // namespace volide
