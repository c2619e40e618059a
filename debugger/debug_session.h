// A debug session: the one way in to the debugger for every front end (the
// debugger window, volrun, the tests).  It owns the engine (the link, the
// loaded program, the protocol engine with its console and transfers) and
// the lists, runs the link thread, and tells its listeners of every change
// (session_listener.h).
//
// It opens the port of the choice (a serial device, or the virtual module
// through a factory the front end hands in, so that this layer does not
// depend on the module's), activates the engine and starts the link
// thread, pulses the reset line (on the caller's thread or a thread of its
// own), loads programs, runs the commands, edits the break and watch lists
// (it is their one writer), reads and writes values, and closes within one
// read.
//
// Threads: the commands are called on one thread, the front end's (the
// user-interface thread); the link thread runs the engine.  They share
// only atomics and immutable program images.  Events arrive on the thread
// that made the change (see SessionListener).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "byte_port.h"
#include "clock.h"
#include "debugger_settings.h"
#include "engine_state.h"
#include "module_history.h"
#include "program_image.h"
#include "serial_port.h"
#include "session_listener.h"

namespace volmar::debugger {

class Engine;

// Where the link goes.
struct PortChoice {
  bool virtualModule = false;  // the virtual module, served in this process
  std::string devicePath;      // otherwise this serial device (the ComPort setting's device)
};

// What the virtual module tells its host outside the serial line (a real
// module cannot say so on the line), on the thread that runs the module:
// a program fault with its text and the faulting token's address, and the
// end of the program (MAIN returned).
using FaultHandler = std::function<void(const std::string& fault, int address)>;
struct ModuleNotices {
  FaultHandler onFault;
  std::function<void()> onEnded;
};

// The virtual module as a session sees it: something that runs a module
// and gives the session a byte port to it.  The front end provides it.
class VirtualModuleFactory {
 public:
  virtual ~VirtualModuleFactory() = default;
  // Starts a module with `format` (keeps it when one already runs with
  // that format) and returns an open port to it, owned by the factory and
  // valid until Release() or Stop(); null with `error` set when it cannot.
  // `speed` is the line speed to open it at; `notices` are told of every
  // program fault and end.
  virtual BytePort* Start(RegisterFormat format, LineSpeed speed, const ModuleNotices& notices,
                          std::string& error) = 0;
  // The session is done with the port (the module runs on).
  virtual void Release() {}
  // The running module's history, when it records one (null: none).
  virtual ModuleHistory* History() { return nullptr; }
  // Ends the module.
  virtual void Stop() = 0;
};

class DebugSession {
 public:
  // `prompts` answers the engine's questions; `virtualModule` may be null:
  // then the virtual module cannot be chosen.
  DebugSession(SessionPrompts& prompts, Clock& clock, VirtualModuleFactory* virtualModule = nullptr);
  ~DebugSession();
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  // ---- listeners ---------------------------------------------------------------------
  void AddListener(SessionListener& listener);
  void RemoveListener(SessionListener& listener);

  // ---- the link's settings --------------------------------------------------------------
  // The register format and line speed: Unset until a setting or a token
  // file chooses.
  volmar::RegisterFormat RegisterFormat() const;
  void SetRegisterFormat(volmar::RegisterFormat format);
  LineSpeed SpeedIndex() const;
  void SetSpeedIndex(LineSpeed speed);
  // Whether the last token file load took the speed from its #DLSPEED.
  bool SpeedFromTokenFile() const;
  // The loader's settings (ComSpeed, VolmarRegFormat, ConsIn).
  void SetSettings(const DebuggerSettings& settings);
  DebuggerSettings Settings() const;

  // ---- the port and the link thread ------------------------------------------------------
  // Takes effect at the next Open().
  void SetPortChoice(const PortChoice& port) { choice_ = port; }
  const PortChoice& Choice() const { return choice_; }
  // Opens the port of the choice at the session's speed (the default while
  // none is chosen) and activates the engine (the windows emptied, EXE2,
  // the log line).  The virtual module is started, with the session's
  // register format, and its port taken.  False, with what went wrong in
  // `error`, when the port stays closed.
  bool Open(std::string& error);
  // The same on a port the caller owns and has opened (a simulated line).
  void OpenOn(BytePort& port);
  bool IsOpen() const;
  // The device has gone (unplugged, the other end closed).
  bool PortLost() const;
  // The serial port the session opens (not the one of OpenOn).
  SerialPort& Port() { return serialPort_; }
  void StartLink();
  bool LinkRunning() const;
  // The link thread's work done on the caller's thread instead: one read
  // (up to 50 ms) and the byte taken up.  False when no byte came.  For a
  // front end that drives the engine itself (tests on a simulated line).
  bool PumpOnce();
  // Ends the link: STOP ends every wait within one read, the thread ends,
  // CLOSED, the port closes.  A reset pulse in progress ends first.
  void Close();
  // CLOSED without closing (the window's Quit item, before it closes).
  void MarkClosed();

  // ---- state ----------------------------------------------------------------------------
  EngineState State() const;
  // The status registers as the last status read left them.
  Registers Status() const;
  int PC() const { return Status().pc; }
  std::int64_t LastQueryTime() const;
  // How often a wait for the module ran out (each sets IDLE).
  int TimeOuts() const;
  // How often a byte's echo did not come or another byte came instead.
  int LinkFaults() const;
  // Steps made (a step that got as far as its status read).
  std::int64_t Steps() const;

  // ---- run commands (each acts only in the states the menu allows) -----------------------
  void Step();
  void Pass();
  void Trace();
  void Execute();
  void MonitorVerbose();
  void MonitorSilent();
  void MonitorStop();
  void SwitchTask();
  // Whatever steps the program (Monitor, Step, Pass, Trace, a task
  // switch) stops at the module's next QUERY, as Monitor Stop stops
  // Monitor: a step that would never end (a program that faulted) ends.
  void StopRun();
  // The reset: the link goes quiet, the reset line is held for a second,
  // then RESET (the engine sends CMD_RESET at the module's first QUERY).
  // No exchange of the run before meets the pulse half way.
  void Reset();
  // The same on a thread of its own, one at a time: false while one runs.
  bool StartReset();
  bool ResetRunning() const { return resetRunning_.load(); }
  void WaitForReset();
  // The connection check of the Program and value commands: true once the
  // engine is IDLE, false when the user cancels.
  bool ConnectionCheck();

  // ---- the program ---------------------------------------------------------------------
  // Loads the token and symbol files with `settings`; true when the token
  // file loaded.  A run in progress is stopped for the load and goes on
  // at EXE2 (the engine reconnects at the module's next QUERY).
  bool LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings);
  // The path buffer: the token file the Program commands load (at most
  // kMaxPathLength).  False, with nothing changed, for a longer path.
  bool SetPath(const std::string& path);
  const std::string& Path() const { return path_; }
  // The loaded program (never null; empty before the first load).
  std::shared_ptr<const ProgramImage> Program() const;
  // The Program menu.  Each returns once it has started a transfer (true)
  // or decided not to (false).
  bool DownloadCurrent();
  bool CompareCurrent();
  bool DownloadFromFile();
  bool CompareWithFile();
  bool DownloadCurrentAsm();
  bool CompareCurrentAsm();
  // How the last download or compare ended.
  TransferOutcome LastTransfer() const;

  // ---- break points and watch points ---------------------------------------------------
  enum class BreakToggle {
    Added,       // the line now has a break point
    Removed,     // its break points were taken away
    ListFull,    // all entries are in use (logged)
    NoSuchLine,  // no LineTable entry with that index
  };
  BreakToggle ToggleBreakPoint(int lineIndex);
  // BreakList and WatchList, every entry in list order (-1: empty).
  std::vector<int> BreakEntries() const;
  std::vector<int> WatchEntries() const;
  // The LineTable indexes in BreakList, in list order (no -1 entries).
  std::vector<int> BreakLines() const;
  // The lists replaced (the break and watch dialogs' Ok); entries past
  // the list's length are dropped, missing ones are -1.  The watch window
  // shows the new list.
  void SetBreakEntries(const std::vector<int>& entries);
  // One BreakList entry (the break dialog's Select and Delete).
  void SetBreakEntry(int k, int lineIndex);
  void SetWatchEntries(const std::vector<int>& entries);
  // The watch window's text as last shown.
  std::vector<std::string> WatchWindowLines() const;

  // ---- values ----------------------------------------------------------------------------
  // Examine and Change of the value dialog, after its location checks:
  // the size and new value first, then the command.
  void SetValueSize(ValueSize size);
  ValueSize Size() const;
  void SetNewValue(long value);
  void SetNewFloatValue(double value);
  int ExaminedLocation() const;
  bool Examine(int location);
  bool Change();

  // ---- going back in the run (the virtual module in this process) ------------------------
  // How far back the run can be taken; not available (with the reason) on
  // a serial device.
  HistoryInfo History() const;
  // Step Back, Pass Back, Run Back and Go to Token Count: while the engine
  // is IDLE, the module is put at that earlier point, and the engine reads
  // its status and the watched values there as after a step.  False, with
  // the reason logged, when there is no such point or no history.
  bool StepBack();
  bool PassBack();
  bool RunBack();
  bool GoToTokenCount(long point);
  // The memory the virtual module's history may hold (64 MB by default).
  void SetHistoryCap(std::size_t bytes);

  // ---- the console ------------------------------------------------------------------------
  // A key pressed in the console window.
  void ConsoleKey(int ch);
  // A key pressed in the character entry field.
  void EntryKeyPressed();
  bool ConsoleInputGateOpen() const;
  void SetConsoleInputGate(bool open);

 private:
  friend struct SessionInternals;  // the engine's own tests reach its parts
  enum class LoadUse { Tokens, DownloadAsm, CompareAsm };
  void Activate();
  bool LoadFiles(const std::string& path);
  bool LoadForCommand(LoadUse use, bool& asmLoaded);
  bool StartProgramCommand(bool fromFile, LoadUse use, EngineState tokenState, EngineState asmState);
  // The lists from the program's marks, shown.
  void TakeMarks(const ProgramImage& image);
  void AnnounceLists();
  bool Travel(TravelKind kind, long point);
  // Stops the link thread for `work` and starts it again after, when it ran.
  template <class F>
  void WithLinkPaused(F work);

  SessionPrompts& prompts_;
  std::unique_ptr<Engine> engine_;
  SerialPort serialPort_;
  BytePort* port_ = nullptr;  // the port in use: serialPort_, the virtual module's, or the caller's (OpenOn)
  VirtualModuleFactory* virtualModule_;
  PortChoice choice_;
  std::string path_;             // the path buffer
  mutable std::mutex settingsMutex_;
  DebuggerSettings settings_;    // guarded by settingsMutex_
  std::atomic<int> consoleInputLimit_{0};  // the loaded token file's #CONSOLEIN
  std::mutex linkMutex_;         // the link thread's start and stop, from the commands and the reset thread
  std::thread resetThread_;
  std::atomic<bool> resetRunning_{false};
};

}  // namespace volmar::debugger
