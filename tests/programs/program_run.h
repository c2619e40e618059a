// Compiling a program with the kit's library and running it on the virtual
// module with the stack check on; shared by the tests that run programs,
// with either profile of the compiler.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "kestrel/compiler.h"
#include "scratch_folder.h"
#include "test_profile.h"
#include "token_machine.h"

namespace programs {

struct QuietSink : kestrel::ReportSink {
  std::string report;
  void AddReportLine(const std::string& text, kestrel::LineKind) override { report += text + "\n"; }
};

struct ProgramRun {
  std::string report;
  std::string output;
  volsim::MachineState state = volsim::MachineState::Stopped;
  std::string fault;
  bool compiled = false;  // no ERROR line, no failed phase
  bool clean = false;     // and no WARNING line
  int checkedLines = 0;   // line starts the stack check watched
};

// The stack depths that a compile run expects at its line starts, with
// the lines' final addresses.
inline std::vector<volsim::ExpectedDepth> CompiledLineDepths(const kestrel::CompileResult& result) {
  std::vector<volsim::ExpectedDepth> lines;
  for (const kestrel::LineOrigin& o : result.lines) {
    if (o.depthSlots < 0) continue;
    lines.push_back({static_cast<std::uint16_t>(o.address), o.depthSlots, o.depthBytes, o.gosub});
  }
  return lines;
}

// Compiles `source` (a file name under `folder`) in a scratch folder that
// also holds the kit's library, and runs it with `input` on the console
// and the stack check on, for at most `maxTokens` tokens.
inline ProgramRun CompileAndRun(const std::filesystem::path& folder, const std::string& source,
                                const std::string& input, long maxTokens = 5'000'000) {
  const kit::test::ScratchFolder scratch;
  const std::filesystem::path& dir = scratch.path();
  // The compiler reads a primary file as NAME.bas, whatever its extension.
  const std::string program = "prog.bas";
  std::filesystem::copy_file(folder / source, dir / program);
  // The console profile looks for the library beside the program only.
  std::filesystem::copy_file(std::filesystem::path(KIT_LIBRARY_DIR) / "volmar.lib", dir / "volmar.lib");
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  ::setenv("VOLMAR_LIBDIR", KIT_LIBRARY_DIR, 1);
  ProgramRun run;
  QuietSink sink;
  kestrel::CompileOptions options = kestrel::test::TestOptions();
  options.primaryPath = program;
  const kestrel::CompileResult result = kestrel::CompileRun(options, sink);
  run.report = sink.report;
  run.compiled = !result.failed;
  run.clean = run.compiled && result.warningLines == 0;
  if (!result.failed) {
    volsim::TokenMachine machine;
    std::string error;
    if (machine.LoadTokenFile(result.files.tokenFile, error)) {
      const std::vector<volsim::ExpectedDepth> lines = CompiledLineDepths(result);
      run.checkedLines = static_cast<int>(lines.size());
      machine.SetLineDepths(lines);
      machine.Reset();
      std::istringstream in(input);
      std::ostringstream out;
      run.state = volsim::RunWithConsole(machine, in, out, maxTokens);
      run.output = out.str();
      run.fault = machine.FaultText();
    } else {
      run.fault = error;
    }
  }
  std::filesystem::current_path(old);
  return run;
}

// Writes `text` as a file in a scratch folder and runs it like an example.
inline ProgramRun RunSource(const std::string& name, const std::string& text, const std::string& input = "") {
  const kit::test::ScratchFolder folder;
  folder.Write(name, text);
  return CompileAndRun(folder.path(), name, input);
}

}  // namespace programs
