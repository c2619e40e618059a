// The compile run: file names, per-run reset, the line loop of the compile
// phase, STARTUP creation and the fixed sequence of the later phases.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "kestrel/compiler.h"
#include "report.h"

namespace kestrel {

// Runs the whole sequence after the host's banner: file names, the compile
// phase and every later phase in order, with their result lines, and
// deletes the temporary file.
CompileResult CompileRun(CompileContext& cx, const CompileOptions& options, ReportSink& sink);

// The run's own state: its settings, bounds, files and outcome.
struct RunState {
  // Settings kept from one run to the next (set only by directives).
  int HighBound = 128;     // MEMORY HIGH: static memory capacity, exclusive
  int AssemblySize = 512;  // MEMORY ASSEMBLY
  int CodeSpace = 65535;   // MEMORY CODESPACE
  int DlSpeed = 0;         // SCHEMA DLSPEED, written to the token file
  int RegImage = 0;        // SCHEMA REGIMAGE
  int ConsoleIn = 0;       // SCHEMA CONSOLEIN
  // Memory bounds reset per run.
  int LowBound = 0;       // MEMORY LOW: first static RAM address
  int StaticNext = 0;     // next free static RAM address
  int EepromSize = 8192;  // MEMORY EEPROM: bytes of one EEPROM device
  int AllocateBase = 0;   // EEPROM address set by ALLOCATE offset, 0 when not set

  bool Console = false;                  // the run compiles with the console profile (CompileOptions::profile)
  bool OptimizeAssignments = true;       // the option of this run
  bool recordReferences = false;         // the option of this run
  bool DescribeProgram = true;           // CompileOptions::describeProgram of this run
  bool KeepLineTables = true;            // LineDepthTable and LineSourceTable are filled: described, or a .stk file
  FileNames RunFiles;                    // the names of this run's files
  OutputWriter* outputs = nullptr;       // where they go during the run
  std::unique_ptr<OutputFile> TempFile;  // the temporary file while it is written; nullptr when it could not be
  std::string TempText;                  // its text not yet written, which the symbol file phase reads back
  bool TempOpen = false;                 // TempText belongs to this run
  // The temporary file's lines are written as each is made and read back
  // through the outputs (OutputWriter::CanReadBack), so that a run from
  // disk to disk never holds the source twice; else TempText keeps them.
  bool TempStreamed = false;
  int runResult = 0;                     // 0 while the run can still succeed, -1 once it cannot
};

int CompilePhase(CompileContext& cx);
// Empties every per-run table and resets the per-run bounds, as the start
// of each compile phase does; the settings that survive a run stay.
void ResetRunState(CompileContext& cx);
int CreateStartup(CompileContext& cx);

}  // namespace kestrel
