// The IDE's side of a compile run: the run that the compile dialog makes,
// and the headless form of it behind "volide --compile PATH".
#pragma once

#include <cstdio>
#include <string>

#include "kestrel/compiler.h"

namespace volide {

inline constexpr const char* kCompileBanner = "KESTREL compiler for WINDOWS";

// The compile dialog's run: the banner as the first report line, then the
// whole compile run on the primary path (full profile, line numbers from
// 0, verbose off) with the dialog's two optimisation options, on
// `compiler` (which keeps the settings a run leaves for the next).
// With `writeLineDepths` the run also writes the line depth file for the
// virtual module's stack check.
kestrel::CompileResult RunDialogCompile(kestrel::Compiler& compiler, const std::string& primaryPath, bool optimizeJumps,
                                        bool optimizeAssignments, kestrel::ReportSink& sink,
                                        bool writeLineDepths = false);

// "volide --compile PATH [--stack-depths]": the dialog's run with both
// optimisations on, every report line printed on `out`, the outputs (with
// --stack-depths also the line depth file) written into the current
// directory.  Returns the exit status.
int HeadlessCompile(const std::string& primaryPath, std::FILE* out, bool writeLineDepths = false);

}  // namespace volide
