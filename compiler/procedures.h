// Procedure statements: FUNCTION, OPERATION, ASMFUNCTION, EQUIVALENT,
// ASMXCALL, ASMHEADER, PARAMETER, LOCAL, BEGIN, PROTOTYPE, the ends and
// the statements that leave a function.
#pragma once

#include <cstdint>

#include "object_stream.h"

namespace kestrel {

inline constexpr int kXcallCapacity = 65536;
inline constexpr int kMaxProcParams = 15;  // the console build takes 8

extern int CurrentProcSymbol;  // -1 when none
extern int CurrentProc;        // ProcedureRecord being compiled, -1 when none
extern int HeaderPosition;
extern bool ExitJustEmitted;          // the statement being compiled is EXIT or EXITADJ
extern bool PreviousStatementExited;  // the statement before it was
extern std::uint16_t XcallStore[kXcallCapacity];
extern int XcallCount;

void ResetProcedures();

// Emits the exit code of the current function frame.
void EmitExitCode();

// The stacks a line that starts now finds above its function's frame base:
// the LOCALs declared so far.  Unchecked outside a FUNCTION's header and
// body.
LineDepth FrameDepthAtLineStart();

}  // namespace kestrel
