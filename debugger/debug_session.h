// A debug session: the link to one module from its opening to its closing,
// run the same way by every front end (the debugger window, volrun, the
// tests).  It opens the port of the choice (a serial device, or the
// virtual module through a factory the front end hands in, so that this
// layer does not depend on the module's), activates the core and starts
// the link thread, pulses the reset line (on the caller's thread or a
// thread of its own), loads a program while the link runs, toggles break
// points, and closes within one read.  Plain C++; the front end only
// forwards the user's commands and presents what the core shows.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debugger.h"
#include "link_thread.h"
#include "serial_port.h"

namespace volmar::debugger {

// Where the link goes.
struct PortChoice {
  bool virtualModule = false;  // the virtual module, served in this process on a pseudo-terminal
  std::string devicePath;      // otherwise this serial device (the ComPort setting's device)
};

// Told, on the virtual module's thread, of a program fault: its text and
// the faulting token's address.  A real module cannot say so on the line;
// the virtual module tells its host this way.
using FaultHandler = std::function<void(const std::string& fault, int address)>;

// The virtual module as a session sees it: something that serves a module
// on a pseudo-terminal.  The front end provides it.
class VirtualModuleFactory {
 public:
  virtual ~VirtualModuleFactory() = default;
  // Starts a module with `format` (keeps it when one already runs with
  // that format) and returns its device path; "" with `error` set when it
  // cannot.  `onFault` is told of every program fault.
  virtual std::string Start(RegisterFormat format, const FaultHandler& onFault, std::string& error) = 0;
  // Ends the module.
  virtual void Stop() = 0;
};

class DebugSession {
 public:
  // `virtualModule` may be null: then the virtual module cannot be chosen.
  DebugSession(DebugView& view, Clock& clock, VirtualModuleFactory* virtualModule = nullptr);
  ~DebugSession();
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  Debugger& Core() { return debugger_; }
  const Debugger& Core() const { return debugger_; }
  SerialPort& Port() { return port_; }

  // Takes effect at the next Open().
  void SetPortChoice(const PortChoice& port) { choice_ = port; }
  const PortChoice& Choice() const { return choice_; }
  // Told of the virtual module's program faults (set before Open()).
  void SetFaultHandler(FaultHandler handler) { onFault_ = std::move(handler); }

  // Opens the port of the choice at the core's speed (the default while
  // none is chosen) and activates the core (the windows emptied, EXE2, the
  // log line).  The virtual module is started first, with the core's
  // register format.  False, with what went wrong in `error`, when the
  // port stays closed.
  bool Open(std::string& error);
  bool IsOpen() const { return port_.IsOpen(); }
  void StartLink() { link_.Start(); }
  bool LinkRunning() const { return link_.Running(); }
  // Ends the link: STOP ends every wait within one read, the thread ends,
  // CLOSED, the port closes.  A reset pulse in progress ends first.
  void Close();

  // The reset pulse (the reset line held for a second), then RESET.
  void Reset() { debugger_.Reset(); }
  // The same on a thread of its own, one at a time: false while one runs.
  bool StartReset();
  bool ResetRunning() const { return resetRunning_.load(); }
  void WaitForReset();

  // Loads the token and symbol files with the loader's settings; true when
  // the token file loaded (Core().Tokens() tells how many bytes).  The tables
  // change only while the engine is IDLE: a link thread that is busy is
  // stopped for the load, and goes on at EXE2 (the engine reconnects at
  // the module's next QUERY).
  bool LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings);

  enum class BreakToggle {
    Added,       // the line now has a break point
    Removed,     // its break points were taken away
    ListFull,    // all entries are in use (logged)
    NoSuchLine,  // no LineTable entry with that index
  };
  BreakToggle ToggleBreakPoint(int lineIndex);
  // The LineTable indexes in BreakList, in list order (no -1 entries).
  std::vector<int> BreakLines() const;

 private:
  DebugView& view_;
  Debugger debugger_;
  LinkThread link_;
  SerialPort port_;
  VirtualModuleFactory* virtualModule_;
  FaultHandler onFault_;
  PortChoice choice_;
  std::thread resetThread_;
  std::atomic<bool> resetRunning_{false};
};

}  // namespace volmar::debugger
