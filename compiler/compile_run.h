// The compile run: file names, per-run reset, the line loop of the compile
// phase, STARTUP creation and the fixed sequence of the later phases.
#pragma once

#include <cstdio>
#include <string>

#include "report.h"

namespace kestrel {

struct CompileOptions {
  std::string primaryPath;
  bool optimizeJumps = true;
  bool optimizeAssignments = true;  // always on in the console profile
  bool verbose = false;
  // Also write the line depth file (BASE.stk) for the virtual module's
  // stack check: what the stacks hold at the first token of each line.
  bool writeLineDepths = false;
};

struct CompileResult {
  int errorLines = 0;
  int warningLines = 0;
  bool failed = false;  // some phase failed, whether or not a line was counted
};

struct FileNames {
  std::string primaryPath;  // with ".bas" appended when it had no extension
  std::string sourceDir;
  std::string baseName;
  std::string sourceName;
  std::string tokenFile;
  std::string symbolFile;
  std::string lineDepthFile;
  std::string tempFile;
};

FileNames DeriveFileNames(const std::string& hostPath);

// Runs the whole sequence after the host's banner: file names, the compile
// phase and every later phase in order, with their result lines, and
// deletes the temporary file.
CompileResult CompileRun(const CompileOptions& options, ReportSink& sink);

// Settings kept from one run to the next (set only by directives).
extern int HighBound;
extern int AssemblySize;
extern int CodeSpace;
extern int DlSpeed;
extern int RegImage;
extern int ConsoleIn;
// Memory bounds reset per run.
extern int LowBound;
extern int StaticNext;
extern int EepromSize;
extern int AllocateBase;

extern bool OptimizeAssignments;
extern FileNames RunFiles;
extern std::FILE* TempFile;  // the temporary file while it is written

int CompilePhase();
// Empties every per-run table and resets the per-run bounds, as the start
// of each compile phase does; the settings that survive a run stay.
void ResetRunState();
int CreateStartup();

}  // namespace kestrel
