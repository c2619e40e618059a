// The protocol engine's state: what the link thread does with the next
// byte from the module.  The user-interface thread sets it to start a
// command; the link thread moves it on as the command runs.
#pragma once

namespace volmar::debugger {

enum class EngineState : int {
  IDLE = 0,           // stopped, nothing pending
  RESET = 1,          // the module was reset through DTR; waiting for its first QUERY
  EXE1 = 2,           // Execute requested
  DOWNLOAD = 3,       // token download requested
  ERR = 4,            // a transfer failed
  MONITOR = 6,        // running step by step until stopped
  STEP = 7,           // step until the next source line
  PASS = 8,           // step until the next source line at the same or an outer call level
  TRACE = 9,          // one step
  COMPARE = 10,       // token compare requested
  GET = 11,           // examine a value
  SET = 12,           // change a value
  EXE2 = 13,          // waiting for the module's next QUERY to report the connection
  TRACE2 = 14,        // a verify ended; read the status at the next QUERY
  DOWNLOAD_SEG = 15,  // download of the next token segment
  COMPARE_SEG = 16,   // compare of the next token segment
  DOWNLOAD_ASM = 17,  // assembly word download requested
  COMPARE_ASM = 18,   // assembly word compare requested
  SWITCH = 26,        // task switch stepping
  STOP = 98,          // the link thread must end; every wait gives up
  CLOSED = 99,        // the debugger window was closed
};

// The state's name as written above ("IDLE", "TRACE2", ...).
const char* EngineStateName(EngineState state);

}  // namespace volmar::debugger
