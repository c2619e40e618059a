// Procedure statements: FUNCTION, OPERATION, ASMFUNCTION, EQUIVALENT,
// ASMXCALL, ASMHEADER, PARAMETER, LOCAL, BEGIN, PROTOTYPE, the ends and
// the statements that leave a function.
#pragma once

#include <cstdint>

#include "object_stream.h"

namespace kestrel {

struct CompileContext;

inline constexpr int kXcallCapacity = 65536;
inline constexpr int kMaxProcParams = 15;  // the console build takes 8

// The procedure statements' state.
struct ProcedureState {
  int CurrentProcSymbol = -1;                // symbol of the procedure being compiled, -1 when none
  int CurrentProc = -1;                      // ProcedureRecord being compiled, -1 when none
  int HeaderPosition = 0;                    // object position at its header
  bool ExitJustEmitted = false;              // the statement being compiled is EXIT or EXITADJ
  bool PreviousStatementExited = false;      // the statement before it was
  std::uint16_t XcallStore[kXcallCapacity];  // instruction words of the ASMXCALL macros
  int XcallCount = 0;
  int xcallSymbol = -1;  // the ASMXCALL whose body lines are being read
};

void ResetProcedures(CompileContext& cx);

// Emits the exit code of the current function frame.
void EmitExitCode(CompileContext& cx);

// The stacks a line that starts now finds above its function's frame base:
// the LOCALs declared so far.  Unchecked outside a FUNCTION's header and
// body.
LineDepth FrameDepthAtLineStart(CompileContext& cx);

}  // namespace kestrel
