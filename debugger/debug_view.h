// Everything the debugger shows or asks, as one interface.  The link
// thread calls it from its own thread: an implementation that owns windows
// hands each call over to its user-interface thread, in order, and waits
// only where an answer is needed.  The waiting calls give up, with
// nothing answered, once `stopped()` turns true.  Tests record the calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
  std::int64_t step = 0;           // the step's number: steps made since the core was created, from 1
  std::vector<WatchValue> values;  // in WatchList order, entries of -1 left out
};

class DebugView {
 public:
  virtual ~DebugView() = default;

  // Activation empties the console, log and watch windows.
  virtual void ClearWindows() {}

  // The log (DebugCommM).  A text may hold line feeds: each starts a line.
  virtual void LogLine(const std::string& text) = 0;
  virtual void ReplaceLastLogLine(const std::string& text) = 0;

  // Status bar labels.
  virtual void ShowFileName(const std::string& baseName) = 0;        // FileNameL
  virtual void ShowLoadStatus(const std::string& status) = 0;        // LoadStatL
  virtual void ShowRegisters(const std::string& pc, const std::string& tr, const std::string& sp,
                             const std::string& mp) = 0;               // ProgCntL, TaskRegL, StackPntrL, MemPntrL
  // The watch window's whole text, one string a line.
  virtual void ShowWatchWindow(const std::vector<std::string>& lines) = 0;
  // Download Current, Compare Current and the two ASM items.
  virtual void EnableProgramCommands(bool enabled) = 0;

  // The transfer's progress (the log carries the same as text).
  virtual void ShowTransferProgress(const TransferProgress&) {}
  // The engine has stopped with fresh status registers: after a step,
  // pass, trace, monitor or task switch ended, and when the module came
  // back to command level (connection, end of a run or of a transfer).
  // `lineIndex` is the LineTable entry whose address is `pc`, or -1.
  virtual void EngineStopped(int /*lineIndex*/, int /*pc*/) {}

  // The console window: text for its terminal model (ConsoleScreen).
  virtual void ConsoleWrite(const std::string& text) = 0;

  // For a history of values (the plot): the watched values after every
  // step that read them (Step, Pass, Trace, Monitor Verbose; Monitor
  // Silent reads none), right after the watch window got them; and each
  // reset (once the module answers after the pulse, after all the console
  // text from before it) and download (when it is started).
  virtual void WatchValuesRead(const WatchSample& /*sample*/) {}
  virtual void ProgramRestarting(RestartCause /*cause*/) {}

  // The value dialog (TDbgValueF).
  virtual void ShowValueFields(const ValueFields& fields) = 0;

  // Console entries.  ShowNumberEntry shows its dialog modally and returns
  // once it is closed: true when closed (with Ok or otherwise), the values
  // as the dialog left them (ConsoleValue for the decimal and hex dialogs,
  // ConsoleFloat for the float dialog); false when stopped first.
  virtual bool ShowNumberEntry(NumberEntry kind, long& consoleValue, double& consoleFloat,
                               const StopPredicate& stopped) = 0;
  // The status-bar character entry: shown with "Enter a Character:"; the
  // debugger then waits for EntryKeyPressed().  EndCharacterEntry hides it
  // and returns the first character of its text (0 when empty, -1 when
  // stopped first).
  virtual void BeginCharacterEntry() = 0;
  virtual int EndCharacterEntry(const StopPredicate& stopped) = 0;

  // Questions of the user-interface thread's commands.
  // "Volmar Protocol not Connected. Confirm Connection and Reset Volmar..."
  // with OK (true: check again) and Cancel (false).
  virtual bool ConfirmNotConnected() = 0;
  // The open dialog for a token file ("Volmar Token File (*.tkn)|*.tkn");
  // false when cancelled.
  virtual bool ChooseTokenFile(std::string& path) = 0;
};

}  // namespace volmar::debugger
