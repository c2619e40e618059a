// What a debug session tells its front ends, and what it asks them.
//
// SessionListener: every change of the session, as an event.  A session
// has any number of listeners (the debugger window, the IDE's editor
// marks, volrun's terminal, a debug adapter, the tests' recorders).
// Events are delivered synchronously on the thread that made the change:
// the link thread for everything the engine does (most events), the
// caller's thread for a command's immediate effects (a load, a list
// edit, a reset's log line), the virtual module's thread for a program
// fault.  A listener that owns windows hands each event to its
// user-interface thread, in order; it must never block the delivering
// thread on that thread.
//
// SessionPrompts: the questions the engine and the commands need answered
// by the one front end that drives the session.  The waiting calls give
// up, with nothing answered, once `stopped()` turns true.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine_state.h"
#include "module_history.h"

namespace volmar::debugger {

using StopPredicate = std::function<bool()>;

// The number entry dialogs of the console.
enum class NumberEntry {
  Decimal,  // "Enter a Number:" (TConsNumbF)
  Hex,      // "Enter a Hexidecimal Value:" (TConsNumbXF)
  Float,    // "Enter a Floating Point Number:" (TConsFloatF)
};

// The value dialog's fields as the engine leaves them; an absent text is
// left as it is.
struct ValueFields {
  bool setCurrent = false;
  std::string current;  // CurValueL
  bool setNew = false;
  std::string newValue;  // NewValueE
  bool enableChange = false;
};

// Where a download or compare stands, for a progress bar: `done` of
// `total` units, token bytes of all segments together or assembly words.
// Reported with each progress line of the log and at the end of a phase.
struct TransferProgress {
  bool download = true;   // false: a compare (the verify of a download is one)
  bool asmWords = false;  // the assembly block rather than the token segments
  int done = 0;
  int total = 0;
};

// Why the module's program starts afresh.
enum class RestartCause {
  Reset,     // the reset pulse of the Reset command
  Download,  // a download of the Program menu began
};

// One watched variable's value as a step read it: what the watch window
// shows, as a number.
struct WatchValue {
  std::string name;  // the variable's name
  double value = 0;  // B and W unsigned, L signed, F the module's float
};

// The watched variables' values read after one step.
struct WatchSample {
  std::int64_t step = 0;           // the step's number: steps made since the session was created, from 1
  std::vector<WatchValue> values;  // in WatchList order, entries of -1 left out
};

// The module's status registers as the last status read left them; -1
// where a read failed or none was made.
struct Registers {
  int pc = -1;  // program counter
  int tr = -1;  // task register
  int sp = -1;  // stack pointer
  int mp = -1;  // memory pointer
};

// The status bar's texts of the registers: "%4.4X" for PC, "%2.2X" for the
// others (a failed read shows as the digits of -1).
struct RegisterTexts {
  std::string pc, tr, sp, mp;
};
RegisterTexts TextsOf(const Registers& r);

class SessionListener {
 public:
  virtual ~SessionListener() = default;

  // EngineState moved (a command, or the engine's own move).
  virtual void StateChanged(EngineState /*state*/) {}
  // Activation empties the console, log and watch windows.
  virtual void WindowsCleared() {}
  // The log (DebugCommM).  A text may hold line feeds: each starts a line.
  virtual void LogLine(const std::string& /*text*/) {}
  virtual void LogLineReplaced(const std::string& /*text*/) {}
  // The program's name (FileNameL) and what was loaded of it (LoadStatL:
  // "TOKEN" or "TKN+SYM").
  virtual void FileNameChanged(const std::string& /*baseName*/) {}
  virtual void LoadStatusChanged(const std::string& /*status*/) {}
  // A status read ended.
  virtual void RegistersChanged(const Registers& /*registers*/) {}
  // The watch window's whole text, one string a line.
  virtual void WatchWindowChanged(const std::vector<std::string>& /*lines*/) {}
  // Download Current, Compare Current and the two ASM items.
  virtual void ProgramCommandsEnabled(bool /*enabled*/) {}
  // A transfer's progress (the log carries the same as text).
  virtual void TransferProgressed(const TransferProgress& /*progress*/) {}
  // The engine has stopped with fresh status registers: after a step,
  // pass, trace, monitor or task switch ended, and when the module came
  // back to command level (connection, end of a run or of a transfer).
  // `lineIndex` is the LineTable entry whose address is `pc`, or -1: the
  // current line.
  virtual void Stopped(int /*lineIndex*/, int /*pc*/) {}
  // Text for the console window's terminal model (ConsoleScreen).
  virtual void ConsoleOutput(const std::string& /*text*/) {}
  // The watched values after every step that read them (Step, Pass,
  // Trace, Monitor Verbose; Monitor Silent reads none), right after the
  // watch window got them.
  virtual void WatchValuesRead(const WatchSample& /*sample*/) {}
  // A reset (once the module answers after the pulse, after all the
  // console text from before it) or a download (when it is started).
  virtual void ProgramRestarting(RestartCause /*cause*/) {}
  // The value dialog (TDbgValueF).
  virtual void ValueFieldsChanged(const ValueFields& /*fields*/) {}
  // BreakList and WatchList changed: their entries in list order (-1 for
  // an empty one); LineTable indexes and data symbol indexes.
  virtual void BreakListChanged(const std::vector<int>& /*entries*/) {}
  virtual void WatchListChanged(const std::vector<int>& /*entries*/) {}
  // The virtual module told of a program fault (outside the serial line):
  // its text and the faulting token's address (-1: unknown).
  virtual void ProgramFault(const std::string& /*fault*/, int /*address*/) {}
  // The virtual module's program ended (MAIN returned); a real module
  // cannot tell.
  virtual void ProgramEnded() {}
  // The program was taken to another point of its run (going back, or
  // forward again): how far the history reaches now, and the console's
  // whole text as the program had written it at that point.
  virtual void HistoryMoved(const HistoryInfo& /*info*/, const std::string& /*console*/) {}
};

class SessionPrompts {
 public:
  virtual ~SessionPrompts() = default;
  // Shows the number entry dialog modally and returns once it is closed:
  // true when closed (with Ok or otherwise), the values as the dialog left
  // them (ConsoleValue for the decimal and hex dialogs, ConsoleFloat for
  // the float dialog); false when stopped first.
  virtual bool ShowNumberEntry(NumberEntry kind, long& consoleValue, double& consoleFloat,
                               const StopPredicate& stopped) = 0;
  // The status-bar character entry: shown with "Enter a Character:"; the
  // session then waits for EntryKeyPressed().  EndCharacterEntry hides it
  // and returns the first character of its text (0 when empty, -1 when
  // stopped first).
  virtual void BeginCharacterEntry() = 0;
  virtual int EndCharacterEntry(const StopPredicate& stopped) = 0;
  // "Volmar Protocol not Connected. Confirm Connection and Reset Volmar..."
  // with OK (true: check again) and Cancel (false).
  virtual bool ConfirmNotConnected() = 0;
  // The open dialog for a token file ("Volmar Token File (*.tkn)|*.tkn");
  // false when cancelled.
  virtual bool ChooseTokenFile(std::string& path) = 0;
};

}  // namespace volmar::debugger
