// Test fixtures of the debugger core: a virtual module on a simulated
// line and clock (a whole conversation runs in milliseconds of real time),
// a view that records every call and answers the entries from a script,
// and programs compiled with the kit's library into a scratch folder.
#pragma once

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "console_screen.h"
#include "debug_session.h"
#include "session_internals.h"
#include "fault_line.h"
#include "kestrel/compiler.h"
#include "log_model.h"
#include "module_link.h"
#include "token_machine.h"

namespace volmar::debugger::test {

namespace fs = std::filesystem;

// A module on the end of a simulated line.  Time is simulated: a read
// without a byte waits its 50 ms by advancing the clock millisecond by
// millisecond, letting the module run meanwhile.
class SimulatedModule final : public BytePort, public Clock {
 public:
  explicit SimulatedModule(RegisterFormat format = RegisterFormat::VM50, volsim::LinkTiming timing = {})
      : machine(format), adapter(machine), link(adapter, timing) {}

  std::int64_t t = 0;
  volsim::TokenMachine machine;
  volsim::MachineAdapter<volsim::TokenMachine> adapter;
  volsim::ModuleLink link;
  std::deque<std::uint8_t> rx;        // sent by the module, not yet read
  std::vector<std::uint8_t> written;  // every host byte
  bool connected = true;              // false: nobody on the line
  bool echoOther = false;             // echo every host byte as 0x55 instead
  LineSpeed speedIndex = LineSpeed::Unset;
  int pulses = 0;
  std::unique_ptr<volsim::FaultyLine> faults;  // a faulty line, when set
  std::int64_t lastSentMs = -1;                // when the module last sent a byte

  void PowerOn() { Deliver(link.Reset(t)); }

  // Clock
  std::int64_t NowMs() override { return t; }
  void SleepMs(int ms) override {
    for (int i = 0; i < ms; ++i) Tick();
  }
  void Yield() override {}

  // BytePort
  bool IsOpen() const override { return true; }
  int ReadByte() override {
    const std::int64_t end = t + 50;
    while (rx.empty()) {
      if (t >= end) return -1;
      Tick();
    }
    const int b = rx.front();
    rx.pop_front();
    return b;
  }
  bool WriteByte(std::uint8_t b) override {
    written.push_back(b);
    if (!connected) return true;
    volsim::Bytes out = link.Receive(faults ? faults->Incoming(b) : b, t);
    if (echoOther && !out.empty()) out[0] = 0x55;
    Deliver(out);
    return true;
  }
  void Purge() override { rx.clear(); }
  bool SetSpeed(LineSpeed index) override {
    speedIndex = index;
    return true;
  }
  void ResetPulse(int holdMs) override {
    ++pulses;
    link.HoldReset();
    SleepMs(holdMs);
    rx.clear();
    Deliver(link.Reset(t));
  }

 private:
  void Tick() {
    ++t;
    while (!late_.empty() && late_.front().first <= t) {
      rx.push_back(late_.front().second);
      late_.pop_front();
    }
    if (connected) Deliver(link.Poll(t));
  }
  void Deliver(const volsim::Bytes& bytes) {
    const volsim::Bytes out = faults ? faults->Outgoing(bytes) : bytes;
    if (!out.empty()) lastSentMs = t;
    if (faults && faults->DelayMs() > 0) {
      for (std::uint8_t b : out) late_.emplace_back(t + faults->DelayMs(), b);
      return;
    }
    rx.insert(rx.end(), out.begin(), out.end());
  }
  std::deque<std::pair<std::int64_t, std::uint8_t>> late_;
};

// Records what the debugger shows; answers entries from scripts.
class RecordingView final : public SessionListener, public SessionPrompts {
 public:
  // Held by every call the link thread makes; a test that reads the
  // fields while a link thread runs holds it too.
  std::recursive_mutex m;
  LogModel log;
  std::vector<std::string> allLog;  // every LogLine text, never trimmed
  ConsoleScreen console;
  std::string consoleStream;        // every ConsoleWrite, joined
  std::string fileName = "????????", loadStatus = "None";
  std::string pc = "????", tr = "??", sp = "??", mp = "??";
  std::vector<std::string> watch;
  bool programCommands = false;
  ValueFields value;
  int valueUpdates = 0;
  std::deque<std::string> entries;   // typed into the next entry dialogs / field
  std::deque<bool> confirmAnswers;   // answers to the connection warning (empty: Cancel)
  int confirmations = 0;
  std::string tokenFileChoice;       // empty: the open dialog is cancelled
  std::vector<NumberEntry> entryKinds;
  std::function<void()> onCharEntry;  // what the user does when the field shows
  std::vector<TransferProgress> progress;  // every progress report
  std::vector<std::pair<int, int>> stops;  // EngineStopped (line index, PC)
  std::vector<WatchSample> watchSamples;   // WatchValuesRead
  std::vector<RestartCause> restarts;      // ProgramRestarting
  std::vector<EngineState> states;         // StateChanged
  std::vector<std::vector<int>> breakLists, watchLists;  // BreakListChanged, WatchListChanged
  std::vector<std::pair<std::string, int>> faults;       // ProgramFault

  void StateChanged(EngineState s) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    states.push_back(s);
  }
  void BreakListChanged(const std::vector<int>& entries) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    breakLists.push_back(entries);
  }
  void WatchListChanged(const std::vector<int>& entries) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    watchLists.push_back(entries);
  }
  void ProgramFault(const std::string& fault, int address) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    faults.emplace_back(fault, address);
  }

  void WindowsCleared() override {
    std::lock_guard<std::recursive_mutex> lock(m);
    log.Clear();
    console.Clear();
    ++clears;
  }
  int clears = 0;
  void LogLine(const std::string& text) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    log.LogLine(text);
    allLog.push_back(text);
  }
  void LogLineReplaced(const std::string& text) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    log.ReplaceLastLogLine(text);
    allLog.push_back("~" + text);
  }
  void FileNameChanged(const std::string& name) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    fileName = name;
  }
  void LoadStatusChanged(const std::string& status) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    loadStatus = status;
  }
  void RegistersChanged(const Registers& r) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    const RegisterTexts t = TextsOf(r);
    pc = t.pc, tr = t.tr, sp = t.sp, mp = t.mp;
  }
  void WatchWindowChanged(const std::vector<std::string>& lines) override {
    std::lock_guard<std::recursive_mutex> lock(m); watch = lines; }
  void ProgramCommandsEnabled(bool enabled) override {
    std::lock_guard<std::recursive_mutex> lock(m); programCommands = enabled; }
  void TransferProgressed(const TransferProgress& p) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    progress.push_back(p);
  }
  void Stopped(int lineIndex, int pc) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    stops.emplace_back(lineIndex, pc);
  }
  void WatchValuesRead(const WatchSample& sample) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    watchSamples.push_back(sample);
  }
  void ProgramRestarting(RestartCause cause) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    restarts.push_back(cause);
  }
  void ConsoleOutput(const std::string& text) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    console.Write(text);
    consoleStream += text;
  }
  void ValueFieldsChanged(const ValueFields& f) override {
    std::lock_guard<std::recursive_mutex> lock(m);
    if (f.setCurrent) value.current = f.current;
    if (f.setNew) value.newValue = f.newValue;
    value.enableChange = f.enableChange;
    ++valueUpdates;
  }
  bool ShowNumberEntry(NumberEntry kind, long& consoleValue, double& consoleFloat,
                       const StopPredicate& stopped) override;
  void BeginCharacterEntry() override;
  int EndCharacterEntry(const StopPredicate& stopped) override;
  bool ConfirmNotConnected() override {
    ++confirmations;
    if (confirmAnswers.empty()) return false;
    const bool ok = confirmAnswers.front();
    confirmAnswers.pop_front();
    return ok;
  }
  bool ChooseTokenFile(std::string& path) override {
    if (tokenFileChoice.empty()) return false;
    path = tokenFileChoice;
    return true;
  }

  bool Logged(const std::string& text) const;
  // Log lines that complain about the protocol.
  std::vector<std::string> Complaints() const;

  DebugSession* session = nullptr;  // for the character entry's key
  Clock* clock = nullptr;        // a slow user's time passes on it
  int userDelayMs = 0;           // how long the user takes for each entry
  std::string charField;
};

// A debug session with the shorthands the engine's tests read it by: the
// loaded program's tables (valid until the next load), the lists' entries,
// the registers, and the engine's parts.
class TestSession : public DebugSession {
 public:
  using DebugSession::DebugSession;
  Engine& Internals() { return SessionInternals::Of(*this); }
  const ProgramImage& Image() const { return *Program(); }
  const TokenFileImage& Tokens() const { return Image().Tokens(); }
  int LineCount() const { return Image().LineCount(); }
  const LineEntry& Line(int i) const { return Image().Line(i); }
  bool SourceText(int i, int maxBytes, int maxChars, std::string& text) const {
    return Image().SourceText(i, maxBytes, maxChars, text);
  }
  int DataSymbolCount() const { return Image().DataSymbolCount(); }
  const char* DataName(int i) const { return Image().DataName(i); }
  int DataLocation(int i) const { return Image().DataLocation(i); }
  int FindLineIndex(int address) const { return Image().FindLineIndex(address); }
  std::int32_t FindSourceLine(int address) const { return Image().FindSourceLine(address); }
  int BreakEntry(int k) const { return BreakEntries()[static_cast<size_t>(k)]; }
  int WatchEntry(int k) const { return WatchEntries()[static_cast<size_t>(k)]; }
  int TR() const { return Status().tr; }
  int SP() const { return Status().sp; }
  int MP() const { return Status().mp; }
  // EngineState set as a command sets it.
  void SetState(EngineState state) { Internals().control.Command(state); }
  void SetExaminedLocation(int location) { Internals().protocol.Values().location.store(location); }
  // The loader's settings as they stand.
  using DebugSession::LoadProgram;
  bool LoadProgram(const std::string& tokenFileName) { return LoadProgram(tokenFileName, Settings()); }
  // Watch values as a step would have read them, shown.
  void SetWatchValueForTest(int k, std::uint32_t raw) { Internals().watchWindow.SetValue(k, raw); }
  void ShowWatchValues() { Internals().watchWindow.ShowValues(Image(), Internals().lists.watches); }
};

// Processes that keep the cores busy while they live, as other builds and
// test runs do on a shared machine.
class CoreLoad {
 public:
  explicit CoreLoad(int processes);
  ~CoreLoad();
  CoreLoad(const CoreLoad&) = delete;
  CoreLoad& operator=(const CoreLoad&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// A program compiled with the kit's library in a scratch folder that
// lives as long as the object.
class CompiledProgram {
 public:
  CompiledProgram(const std::string& source, const std::string& name = "prog");
  CompiledProgram(const CompiledProgram&) = delete;
  CompiledProgram& operator=(const CompiledProgram&) = delete;
  std::string TokenFile() const { return (dir / (name + ".tkn")).string(); }
  std::string SymbolFile() const { return (dir / (name + ".sym")).string(); }
  std::string DepthFile() const { return (dir / (name + ".stk")).string(); }
  // The bytes a download sends of it: the token bytes, two per assembly word.
  int TokenBytes() const;
  kit::test::ScratchFolder folder;
  fs::path dir = folder.path();
  std::string name;
  std::string report;
  bool compiled = false;
};

// Reads the example program `file` from the kit's examples.
std::string ExampleSource(const std::string& file);

}  // namespace volmar::debugger::test
