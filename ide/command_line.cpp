/*
 * Turns volide's argument list into a CommandLine and holds the usage text. "--compile" is
 * recognised only as the first argument and then accounts for the whole list; otherwise the
 * arguments are read in order, where the first option before "--" ends the parse at once and at
 * most one file name is kept.
 */
#include "command_line.h"

namespace volide {

const char* const kUsageText =
    "Usage: volide [FILE]            the IDE; FILE (a .bas program) opens as the primary file\n"
    "       volide --compile PATH [--stack-depths]\n"
    "                                compile PATH without a display: the report on standard\n"
    "                                output, the .tkn and .sym files in the current directory\n"
    "                                (and the line depth file .stk for volsim --check-stack);\n"
    "                                the report counts lines from 0, as the IDE's does:\n"
    "                                prog.bas(12) is the editor's line 13 (kestrelx counts\n"
    "                                from 1); exit status 0 success, 1 warnings, 2 the\n"
    "                                compile failed\n"
    "       volide --help            this text\n";

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (!args.empty() && args[0] == "--compile") {
    // "--stack-depths" counts only as the third of exactly three arguments: "--compile a.bas
    // --stack-depths" sets it, while "--compile --stack-depths a.bas" has size 3 with a.bas third,
    // so it falls to Usage.
    const bool depths = args.size() == 3 && args[2] == "--stack-depths";
    if (args.size() != 2 && !depths) {
      line.mode = CommandLine::Mode::Usage;
      line.error = "--compile takes one path";
      return line;
    }
    line.mode = CommandLine::Mode::Compile;
    line.file = args[1];
    line.stackDepths = depths;
    return line;
  }
  // After the first "--", every argument, "-x" included, is taken as a file name; a second "--" is
  // no longer eaten.
  bool optionsEnded = false;
  for (const std::string& a : args) {
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (a == "--help" || a == "-h")) {
      line.mode = CommandLine::Mode::Help;
      return line;
    }
    if (!optionsEnded && !a.empty() && a[0] == '-') {
      line.mode = CommandLine::Mode::Usage;
      line.error = "unknown option " + a;
      return line;
    }
    if (!line.file.empty()) {
      line.mode = CommandLine::Mode::Usage;
      line.error = "only one file can be opened";
      return line;
    }
    line.file = a;
  }
  // With no arguments the mode stays Window with no file.
  return line;
}

}  // namespace volide
