// The debug session: opening and closing the link, the run commands of
// the debugger window's menus (each acting only in the states the menu
// allows), the Program commands (load, connection check, start), loads,
// the break and watch lists, values and the console's keys.  Runs on the
// front end's thread; a command only sets the values it needs and then
// EngineState, and the engine acts on the module's next QUERY.
#include "debug_session.h"

#include <cstdio>

#include "engine/engine.h"
#include "engine/program_loader.h"

namespace volmar::debugger {

// Gives each state its enumerator's name as text, and "?" for a value outside the listed ones,
// such as one cast from an integer.
const char* EngineStateName(EngineState state) {
  switch (state) {
    case EngineState::IDLE: return "IDLE";
    case EngineState::RESET: return "RESET";
    case EngineState::EXE1: return "EXE1";
    case EngineState::DOWNLOAD: return "DOWNLOAD";
    case EngineState::ERR: return "ERR";
    case EngineState::MONITOR: return "MONITOR";
    case EngineState::STEP: return "STEP";
    case EngineState::PASS: return "PASS";
    case EngineState::TRACE: return "TRACE";
    case EngineState::COMPARE: return "COMPARE";
    case EngineState::GET: return "GET";
    case EngineState::SET: return "SET";
    case EngineState::EXE2: return "EXE2";
    case EngineState::TRACE2: return "TRACE2";
    case EngineState::DOWNLOAD_SEG: return "DOWNLOAD_SEG";
    case EngineState::COMPARE_SEG: return "COMPARE_SEG";
    case EngineState::DOWNLOAD_ASM: return "DOWNLOAD_ASM";
    case EngineState::COMPARE_ASM: return "COMPARE_ASM";
    case EngineState::SWITCH: return "SWITCH";
    case EngineState::REVIEW: return "REVIEW";
    case EngineState::STOP: return "STOP";
    case EngineState::CLOSED: return "CLOSED";
  }
  return "?";
}

// Upper-case hex padded with zeros: pc to four digits and the others to two, so pc 0x1A reads
// "001A". The precision sets only the least number of digits, so a wider value is printed in full.
RegisterTexts TextsOf(const Registers& r) {
  char pc[16], tr[16], sp[16], mp[16];
  std::snprintf(pc, sizeof pc, "%4.4X", static_cast<unsigned>(r.pc));
  std::snprintf(tr, sizeof tr, "%2.2X", static_cast<unsigned>(r.tr));
  std::snprintf(sp, sizeof sp, "%2.2X", static_cast<unsigned>(r.sp));
  std::snprintf(mp, sizeof mp, "%2.2X", static_cast<unsigned>(r.mp));
  return RegisterTexts{pc, tr, sp, mp};
}

// The engine shares the session's prompts and clock. virtualModule may be null, and then opening
// with the virtual module chosen fails.
DebugSession::DebugSession(SessionPrompts& prompts, Clock& clock, VirtualModuleFactory* virtualModule)
    : prompts_(prompts), engine_(std::make_unique<Engine>(prompts, clock)), virtualModule_(virtualModule) {}

// Close returns early when no port was ever opened, so the link thread is stopped here as well.
// The virtual module is stopped last, after nothing uses its port any more.
DebugSession::~DebugSession() {
  Close();
  WaitForReset();
  engine_->thread.Stop();
  if (virtualModule_ != nullptr) virtualModule_->Stop();
}

// Listeners are kept by the engine's event hub; the session keeps no list of its own.
void DebugSession::AddListener(SessionListener& listener) { engine_->events.Add(listener); }
void DebugSession::RemoveListener(SessionListener& listener) { engine_->events.Remove(listener); }

// ---- the link's settings ----------------------------------------------------------------

RegisterFormat DebugSession::RegisterFormat() const { return engine_->setup.format.load(); }
// Format and speed live in the engine's setup as atomics, so they can be set while the link thread
// reads them.
void DebugSession::SetRegisterFormat(volmar::RegisterFormat format) { engine_->setup.format.store(format); }
LineSpeed DebugSession::SpeedIndex() const { return engine_->setup.speed.load(); }
void DebugSession::SetSpeedIndex(LineSpeed speed) { engine_->setup.speed.store(speed); }
bool DebugSession::SpeedFromTokenFile() const { return engine_->setup.speedFromFile.load(); }

// settingsMutex_ guards the settings, and Settings() returns a copy, so a load works from one
// consistent set even if the settings change meanwhile.
void DebugSession::SetSettings(const DebuggerSettings& settings) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  settings_ = settings;
}

DebuggerSettings DebugSession::Settings() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_;
}

// ---- the port and the link thread ------------------------------------------------------

bool DebugSession::Open(std::string& error) {
  // A port that is already open is kept, even if the choice of device has changed since it was
  // opened.
  if (IsOpen()) return true;
  if (choice_.virtualModule) {
    if (virtualModule_ == nullptr) {
      error = "The virtual module could not be started: this program has none";
      return false;
    }
    std::string why;
    ListenerHub& events = engine_->events;
    ModuleNotices notices;
    // Faults and the end of the program that the virtual module reports go straight to the
    // listeners through the engine's hub.
    notices.onFault = [&events](const std::string& fault, int address) { events.ProgramFault(fault, address); };
    notices.onEnded = [&events] { events.ProgramEnded(); };
    // A null port means the module did not start; why then holds the reason, which goes into
    // error.
    BytePort* port = virtualModule_->Start(OrDefault(RegisterFormat()), OrDefault(SpeedIndex()), notices, why);
    if (port == nullptr) {
      error = "The virtual module could not be started: " + why;
      return false;
    }
    port_ = port;
    Activate();
    return true;
  }
  const std::string& path = choice_.devicePath;
  if (path.empty()) {
    error = "No serial device is set for the Comm Port.";
    return false;
  }
  if (!serialPort_.Open(path, OrDefault(SpeedIndex()))) {
    // The error reads as the path, then the port's error text, then the detail in parentheses only
    // when there is one.
    error = path + ": " + PortErrorText(serialPort_.Error()) +
            (serialPort_.ErrorDetail().empty() ? std::string() : " (" + serialPort_.ErrorDetail() + ")");
    return false;
  }
  port_ = &serialPort_;
  Activate();
  return true;
}

// Attaches a port the caller owns, for example a test line. Activate runs as with Open, and the
// caller starts the link thread afterwards.
void DebugSession::OpenOn(BytePort& port) {
  port_ = &port;
  Activate();
}

// Both need a port attached; IsOpen also needs that port to report itself open.
bool DebugSession::IsOpen() const { return port_ != nullptr && port_->IsOpen(); }
bool DebugSession::PortLost() const { return port_ != nullptr && port_->Lost(); }

// Activation after the port was opened: speed from SpeedIndex, receive
// buffer discarded, windows cleared, EXE2, console gate closed, the log
// line.  The caller then starts the link thread.
void DebugSession::Activate() {
  Engine& e = *engine_;
  e.link.Attach(port_);
  e.events.ProgramCommandsEnabled(true);
  // With Unset, the port keeps the speed it was opened at.
  if (SpeedIndex() != LineSpeed::Unset) port_->SetSpeed(SpeedIndex());
  // Bytes received before activation are discarded, so the first byte the engine reads belongs to
  // this connection.
  port_->Purge();
  e.watchWindow.Clear();
  e.events.WindowsCleared();
  e.events.WatchWindowChanged({});
  // The engine begins at EXE2 with console input shut, and the log line asks the user to reset the
  // module so that the protocol starts again.
  e.control.Command(EngineState::EXE2);
  e.console.SetGateOpen(false);
  e.link.Log("Reset the Volmar to Reconnect Debug Protocol...");
}

void DebugSession::StartLink() {
  // linkMutex_ orders this start with Close, WithLinkPaused and LoadProgram, so the thread is not
  // started while one of them holds it stopped.
  std::lock_guard<std::mutex> lock(linkMutex_);
  engine_->thread.Start();
}

bool DebugSession::LinkRunning() const { return engine_->thread.Running(); }

bool DebugSession::PumpOnce() { return engine_->protocol.PumpOnce(); }

void DebugSession::Close() {
  // A reset thread still running uses the port and linkMutex_, so it is joined before either is
  // touched.
  WaitForReset();
  if (port_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(linkMutex_);
    // STOP is set before the thread is stopped and CLOSED after it, so CLOSED is the state left
    // behind once the thread has ended.
    engine_->control.Command(EngineState::STOP);
    engine_->thread.Stop();
    engine_->control.Command(EngineState::CLOSED);
  }
  // The link lets go of the port before the port is closed or released.
  engine_->link.Attach(nullptr);
  // The serial port is closed only when it is the port in use; otherwise, with the virtual module
  // chosen, the module is released. port_ is then cleared, so IsOpen and PortLost turn false.
  if (port_ == &serialPort_)
    serialPort_.Close();
  else if (choice_.virtualModule && virtualModule_ != nullptr)
    virtualModule_->Release();
  port_ = nullptr;
}

void DebugSession::MarkClosed() { engine_->control.Command(EngineState::CLOSED); }

// Runs work under linkMutex_ with the link thread stopped, setting STOP first. The thread is
// restarted only if it had been running, and the state that work set stays as it is.
template <class F>
void DebugSession::WithLinkPaused(F work) {
  std::lock_guard<std::mutex> lock(linkMutex_);
  const bool running = engine_->thread.Running();
  if (running) {
    engine_->control.Command(EngineState::STOP);
    engine_->thread.Stop();
  }
  work();
  if (running) engine_->thread.Start();
}

// ---- state --------------------------------------------------------------------------------

EngineState DebugSession::State() const { return engine_->control.State(); }
// A copy of the registers, so the caller's value does not change while the link thread updates the
// status.
Registers DebugSession::Status() const { return engine_->protocol.Status().Snapshot(); }
std::int64_t DebugSession::LastQueryTime() const { return engine_->link.LastQueryTime(); }
int DebugSession::TimeOuts() const { return engine_->link.TimeOuts(); }
int DebugSession::LinkFaults() const { return engine_->link.LinkFaults(); }
std::int64_t DebugSession::Steps() const { return engine_->protocol.Steps(); }

// ---- run commands -------------------------------------------------------------------------

void DebugSession::Step() { engine_->control.CommandIf(EngineState::IDLE, EngineState::STEP); }

void DebugSession::Pass() {
  if (State() != EngineState::IDLE) return;
  // The engine acts on the state at the module's next QUERY, so the pass level is saved before
  // PASS is set.
  engine_->protocol.SavePassLevel();
  engine_->control.Command(EngineState::PASS);
}

void DebugSession::Trace() { engine_->control.CommandIf(EngineState::IDLE, EngineState::TRACE); }

void DebugSession::Execute() {
  if (State() == EngineState::IDLE) engine_->link.Log("Execute Command:");
  // EXE1 is commanded from any state; the log line is written only from IDLE.
  engine_->control.Command(EngineState::EXE1);
}

void DebugSession::MonitorVerbose() {
  if (State() != EngineState::IDLE) return;
  // The silent flag is set before MONITOR, for the same reason as the pass level.
  engine_->protocol.SetSilentMonitor(false);
  engine_->control.Command(EngineState::MONITOR);
}

void DebugSession::MonitorSilent() {
  if (State() != EngineState::IDLE) return;
  engine_->protocol.SetSilentMonitor(true);
  engine_->control.Command(EngineState::MONITOR);
}

void DebugSession::MonitorStop() { engine_->control.CommandIf(EngineState::MONITOR, EngineState::EXE2); }

// Tries each running state in turn and stops at the first CommandIf that succeeds, so the state
// changes at most once. In IDLE or any other state nothing happens.
void DebugSession::StopRun() {
  for (EngineState s : {EngineState::MONITOR, EngineState::STEP, EngineState::PASS, EngineState::TRACE,
                        EngineState::SWITCH})
    if (engine_->control.CommandIf(s, EngineState::EXE2)) return;
}

void DebugSession::SwitchTask() { engine_->control.CommandIf(EngineState::IDLE, EngineState::SWITCH); }

// The link thread is stopped for the pulse: an exchange of the run before
// (a step, a console request) would meet the module held in reset, and
// the module's first QUERY after it would be taken for the echo or the
// reply that exchange waited for.  What the module sent before the pulse
// (a reply the stopped exchange no longer waits for) is discarded after
// it, so that it never passes for a request of the new run.  The engine
// takes up again at RESET.
void DebugSession::Reset() {
  engine_->link.Log("Reset Command...");
  WithLinkPaused([&] {
    if (port_ != nullptr) {
      // The hold is kResetHoldMs, and purging after the pulse drops what the module sent before
      // it.
      port_->ResetPulse(kResetHoldMs);
      port_->Purge();
    }
    engine_->control.Command(EngineState::RESET);
  });
}

// Runs Reset on its own thread so the caller does not block through the pulse. Returns false while
// one is still running.
bool DebugSession::StartReset() {
  if (resetRunning_.load()) return false;
  // A finished earlier thread must be joined before a new one is assigned, since assigning to a
  // joinable std::thread calls std::terminate.
  WaitForReset();
  // The flag is set before the thread starts, so a second call right after this one sees it and
  // returns false.
  resetRunning_.store(true);
  resetThread_ = std::thread([this] {
    Reset();
    resetRunning_.store(false);
  });
  return true;
}

void DebugSession::WaitForReset() {
  if (resetThread_.joinable()) resetThread_.join();
}

bool DebugSession::ConnectionCheck() {
  // Asks again for as long as the engine is not IDLE, because the link thread may change the state
  // between prompts. Returns false as soon as the user declines, and true at once when already
  // IDLE.
  while (State() != EngineState::IDLE)
    if (!prompts_.ConfirmNotConnected()) return false;
  return true;
}

// ---- the program --------------------------------------------------------------------------

bool DebugSession::SetPath(const std::string& path) {
  // A path longer than kMaxPathLength is refused, and path_ keeps its old value.
  if (path.size() > static_cast<size_t>(kMaxPathLength)) return false;
  path_ = path;
  return true;
}

std::shared_ptr<const ProgramImage> DebugSession::Program() const { return engine_->images.Current(); }

// Derive the names, load the symbol file, then the token file; the lists
// take the symbol file's marks.  True when the token file loaded.
bool DebugSession::LoadFiles(const std::string& path) {
  const ProgramFiles files = DeriveDebugFileNames(path);
  // path_ takes the derived path, which may differ from the path given.
  path_ = files.path;
  int limit = 0;
  const DebuggerSettings settings = Settings();
  ProgramLoader loader(settings, engine_->setup, port_, engine_->events);
  std::shared_ptr<const ProgramImage> image = loader.Load(files, limit);
  // The loader reports the console input limit through limit; LoadForCommand passes it to the
  // console gate.
  consoleInputLimit_.store(limit);
  // The new image replaces the old one before the lists are set, so the break and watch lists hold
  // the symbol file's marks and any entries made by hand are replaced.
  engine_->images.Replace(image);
  TakeMarks(*image);
  return image->TokensLoaded();
}

void DebugSession::TakeMarks(const ProgramImage& image) {
  engine_->lists.breaks.Assign(image.MarkedLines());
  engine_->lists.watches.Assign(image.MarkedData());
  engine_->watchWindow.Fill(image, engine_->lists.watches);
  AnnounceLists();
}

void DebugSession::AnnounceLists() {
  engine_->events.BreakListChanged(engine_->lists.breaks.Entries());
  engine_->events.WatchListChanged(engine_->lists.watches.Entries());
}

bool DebugSession::LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) {
  // The settings are stored even when the path is then refused.
  SetSettings(settings);
  if (!SetPath(tokenFileName)) {
    engine_->link.LogF("Token File path longer than %d characters.", kMaxPathLength);
    return false;
  }
  const ProgramFiles files = DeriveDebugFileNames(tokenFileName);
  // The derived names are checked too: a derived path such as the symbol path can be longer than
  // the token path that passed.
  if (files.path.size() > static_cast<size_t>(kMaxPathLength) ||
      files.symbolPath.size() > static_cast<size_t>(kMaxPathLength)) {
    engine_->link.LogF("Token File path longer than %d characters.", kMaxPathLength);
    return false;
  }
  // A run in progress is stopped for the load and reconnects after it.
  bool loaded = false;
  // Reset takes linkMutex_, so joining its thread while holding that mutex could deadlock; the
  // join comes first.
  WaitForReset();
  std::unique_lock<std::mutex> lock(linkMutex_);
  // Only a thread that is running and not IDLE is paused; an idle one keeps running through the
  // load.
  const bool pause = engine_->thread.Running() && State() != EngineState::IDLE;
  if (pause) {
    engine_->control.Command(EngineState::STOP);
    engine_->thread.Stop();
  }
  loaded = LoadFiles(tokenFileName);
  if (pause) {
    // After the load the engine takes up at EXE2, not at the state it had before.
    engine_->control.Command(EngineState::EXE2);
    engine_->thread.Start();
  }
  return loaded;
}

// Load for a Program command; false when the command ends here.
bool DebugSession::LoadForCommand(LoadUse use, bool& asmLoaded) {
  Engine& e = *engine_;
  const bool loaded = LoadFiles(path_);
  const std::shared_ptr<const ProgramImage> image = e.images.Current();
  const TokenFileImage& tokens = image->Tokens();
  // ASM words count as loaded whether or not the token part loaded.
  asmLoaded = tokens.asmWordCount > 0;
  const bool compareAsm = use == LoadUse::CompareAsm;
  // A failed token load ends the command, except for an ASM compare when ASM words came in.
  if (!loaded && !(compareAsm && asmLoaded)) {
    e.link.Log("Could not load Token File.");
    e.events.ProgramCommandsEnabled(false);
    return false;
  }
  if (use == LoadUse::Tokens)
    e.link.LogF("Token File Loaded (%d bytes in %d segments).....", tokens.byteCount, tokens.segmentCount);
  else
    e.link.LogF("Token File Loaded (%d ASM words and %d tokens in %d segments).....", tokens.asmWordCount,
                tokens.byteCount, tokens.segmentCount);
  e.events.ProgramCommandsEnabled(true);
  // The console gate is set from the consIn setting and the loader's limit before the token count
  // is checked, so it is set even when the command then ends.
  e.console.SetGate(Settings().consIn, consoleInputLimit_.load());
  if (tokens.byteCount == 0) {
    e.link.Log("Error: No Tokens in Token file.");
    e.events.ProgramCommandsEnabled(false);
    return false;
  }
  return true;
}

bool DebugSession::StartProgramCommand(bool fromFile, LoadUse use, EngineState tokenState, EngineState asmState) {
  Engine& e = *engine_;
  bool asmLoaded = false;
  // From a file: choose and store the path, ask a busy engine to connect, load, then check again.
  // Otherwise: check the connection first, then load the current path.
  if (fromFile) {
    std::string chosen;
    if (!prompts_.ChooseTokenFile(chosen)) return false;
    if (!SetPath(chosen)) {
      e.link.LogF("Token File path longer than %d characters.", kMaxPathLength);
      return false;
    }
    // A busy engine is asked to connect first, then the program loads.
    if (State() != EngineState::IDLE && !ConnectionCheck()) return false;
    if (!LoadForCommand(use, asmLoaded) || !ConnectionCheck()) return false;
  } else {
    if (!ConnectionCheck() || !LoadForCommand(use, asmLoaded)) return false;
  }
  // Whether the command downloads or compares follows tokenState alone.
  const bool download = tokenState == EngineState::DOWNLOAD;
  e.link.Log(download ? "Downloading....." : "Comparing.....");
  if (download) e.events.ProgramRestarting(RestartCause::Download);
  e.transfers.Begin();
  // The ASM state is used only for an ASM command that loaded ASM words; DownloadCurrentAsm with
  // none falls back to DOWNLOAD.
  e.control.Command(use != LoadUse::Tokens && asmLoaded ? asmState : tokenState);
  return true;
}

bool DebugSession::DownloadCurrent() {
  // For the token commands both states are the same, so the ASM choice in StartProgramCommand
  // makes no difference to them.
  return StartProgramCommand(false, LoadUse::Tokens, EngineState::DOWNLOAD, EngineState::DOWNLOAD);
}
bool DebugSession::CompareCurrent() {
  return StartProgramCommand(false, LoadUse::Tokens, EngineState::COMPARE, EngineState::COMPARE);
}
bool DebugSession::DownloadFromFile() {
  return StartProgramCommand(true, LoadUse::Tokens, EngineState::DOWNLOAD, EngineState::DOWNLOAD);
}
bool DebugSession::CompareWithFile() {
  return StartProgramCommand(true, LoadUse::Tokens, EngineState::COMPARE, EngineState::COMPARE);
}
bool DebugSession::DownloadCurrentAsm() {
  return StartProgramCommand(false, LoadUse::DownloadAsm, EngineState::DOWNLOAD, EngineState::DOWNLOAD_ASM);
}
bool DebugSession::CompareCurrentAsm() {
  return StartProgramCommand(false, LoadUse::CompareAsm, EngineState::COMPARE, EngineState::COMPARE_ASM);
}

TransferOutcome DebugSession::LastTransfer() const { return engine_->transfers.Outcome(); }

// ---- break points and watch points -----------------------------------------------------

DebugSession::BreakToggle DebugSession::ToggleBreakPoint(int lineIndex) {
  EntryList& breaks = engine_->lists.breaks;
  // The line must lie within the current program; the index counts from 0.
  if (lineIndex < 0 || lineIndex >= Program()->LineCount()) return BreakToggle::NoSuchLine;
  bool removed = false;
  // Every slot holding this line is cleared, so a line listed twice is removed from both slots.
  for (int k = 0; k < kListEntries; ++k)
    if (breaks.Entry(k) == lineIndex) {
      breaks.Set(k, -1);
      removed = true;
    }
  if (removed) {
    engine_->events.BreakListChanged(breaks.Entries());
    return BreakToggle::Removed;
  }
  // Slots with a negative entry are free; the first of them takes the line.
  for (int k = 0; k < kListEntries; ++k)
    if (breaks.Entry(k) < 0) {
      breaks.Set(k, lineIndex);
      engine_->events.BreakListChanged(breaks.Entries());
      return BreakToggle::Added;
    }
  engine_->link.Log("No free break point: all " + std::to_string(kListEntries) + " are in use.");
  return BreakToggle::ListFull;
}

std::vector<int> DebugSession::BreakEntries() const { return engine_->lists.breaks.Entries(); }
std::vector<int> DebugSession::WatchEntries() const { return engine_->lists.watches.Entries(); }

std::vector<int> DebugSession::BreakLines() const {
  std::vector<int> lines;
  // Only the used slots, in slot order: the entries {-1, 12, -1, 4} give {12, 4}.
  for (int e : BreakEntries())
    if (e >= 0) lines.push_back(e);
  return lines;
}

void DebugSession::SetBreakEntries(const std::vector<int>& entries) {
  const std::vector<int> before = BreakEntries();
  engine_->lists.breaks.Assign(entries);
  // Listeners hear of it only when the entries really changed.
  if (BreakEntries() != before) engine_->events.BreakListChanged(BreakEntries());
}

void DebugSession::SetBreakEntry(int k, int lineIndex) {
  // A slot outside the list is ignored; the line index is stored without a check.
  if (k < 0 || k >= kListEntries) return;
  std::vector<int> entries = BreakEntries();
  entries[static_cast<size_t>(k)] = lineIndex;
  SetBreakEntries(entries);
}

void DebugSession::SetWatchEntries(const std::vector<int>& entries) {
  engine_->lists.watches.Assign(entries);
  // Unlike breaks, a watch change is always announced, and the watch window is refilled from the
  // current program.
  engine_->events.WatchListChanged(WatchEntries());
  engine_->watchWindow.Fill(*Program(), engine_->lists.watches);
}

std::vector<std::string> DebugSession::WatchWindowLines() const { return engine_->watchWindow.Lines(); }

// ---- values -----------------------------------------------------------------------------------

void DebugSession::SetValueSize(ValueSize size) { engine_->protocol.Values().size.store(size); }
ValueSize DebugSession::Size() const { return engine_->protocol.Values().size.load(); }
void DebugSession::SetNewValue(long value) { engine_->protocol.Values().newValue.store(value); }
void DebugSession::SetNewFloatValue(double value) { engine_->protocol.Values().newFloatValue.store(value); }
int DebugSession::ExaminedLocation() const { return engine_->protocol.Values().location.load(); }

bool DebugSession::Examine(int location) {
  // The location is stored before the connection check, so it stays set even if the user then
  // declines.
  if (location < 0 || location > 247) return false;
  engine_->protocol.Values().location.store(location);
  if (!ConnectionCheck()) return false;
  engine_->control.Command(EngineState::GET);
  return true;
}

bool DebugSession::Change() {
  // Locations from 128 up are refused: 200 can be examined but not changed.
  if (ExaminedLocation() >= 128) return false;
  if (!ConnectionCheck()) return false;
  const HistoryInfo history = History();
  // Changing a value at a point behind the present start of the recorded run drops the run after
  // that point, and the log says so.
  if (history.available && history.now < history.present)
    engine_->link.Log("A change in the past: a new timeline begins here (the run after this point is dropped)");
  engine_->control.Command(EngineState::SET);
  return true;
}

// ---- going back in the run ------------------------------------------------------------------

HistoryInfo DebugSession::History() const {
  // A history exists only with the virtual module chosen, present and the port open; otherwise
  // none.why tells why.
  ModuleHistory* history = choice_.virtualModule && virtualModule_ != nullptr && port_ != nullptr
                               ? virtualModule_->History()
                               : nullptr;
  if (history == nullptr) {
    HistoryInfo none;
    none.why = port_ == nullptr ? "the link is not open"
                                : "only the virtual module records its run: a module on a serial line cannot go back";
    return none;
  }
  return history->Info();
}

void DebugSession::SetHistoryCap(std::size_t bytes) {
  // The cap goes to any virtual module that has a history, even one not chosen or with the link
  // closed.
  if (ModuleHistory* history = virtualModule_ != nullptr ? virtualModule_->History() : nullptr) history->SetCap(bytes);
}

bool DebugSession::StepBack() { return Travel(TravelKind::StatementBack, 0); }
bool DebugSession::PassBack() { return Travel(TravelKind::PassBack, 0); }
bool DebugSession::RunBack() { return Travel(TravelKind::RunBack, 0); }
bool DebugSession::GoToTokenCount(long point) { return Travel(TravelKind::ToPoint, point); }

// The module is taken to the point with the link quiet (the module stands
// at command level there and says QUERY), then REVIEW reads its status and
// the watched values as a step does.
bool DebugSession::Travel(TravelKind kind, long point) {
  Engine& e = *engine_;
  const HistoryInfo info = History();
  if (!info.available) {
    e.link.Log("Cannot go back: " + info.why);
    return false;
  }
  // The jump is made only from IDLE, so it cannot cross an exchange the engine has under way.
  if (State() != EngineState::IDLE) {
    e.link.Log("Cannot go back while the program runs: stop it first");
    return false;
  }
  TravelRequest request;
  request.kind = kind;
  request.point = point;
  const std::shared_ptr<const ProgramImage> image = Program();
  // The start address of every line goes with the request, so the history can tell where
  // statements begin.
  for (int i = 0; i < image->LineCount(); ++i) request.lineStarts.push_back(image->Line(i).address);
  for (int line : BreakLines())
    if (line < image->LineCount()) request.breakAddresses.push_back(image->Line(line).address);
  for (int entry : WatchEntries())
    if (entry >= 0 && entry < image->DataSymbolCount()) {
      const char type = image->DataType(entry);
      // The width of a watched value follows its data type: 'B' one byte, 'W' two, any other four.
      request.watched.push_back({image->DataLocation(entry), type == 'B' ? 1 : type == 'W' ? 2 : 4});
    }
  ModuleHistory* history = virtualModule_->History();
  long reached = -1;
  std::string why;
  WithLinkPaused([&] {
    reached = history->Travel(request, why);
    if (reached >= 0) {
      // After a jump the receive buffer is emptied before REVIEW, so nothing sent before the jump
      // is read as part of the review.
      port_->Purge();
      e.link.NoteQuery();
      e.control.Command(EngineState::REVIEW);
    } else {
      // When the jump fails the engine is left at IDLE, which the restarted thread then keeps.
      e.control.Command(EngineState::IDLE);
    }
  });
  if (reached < 0) {
    e.link.Log("Cannot go back: " + why);
    return false;
  }
  // The console as it stood there: each request as the console shows it.
  std::string console;
  for (const ModuleHistory::ConsoleRecord& r : history->Console()) {
    if (r.input) {
      console += ConsoleEchoText(r.code, r.bytes);
    } else {
      std::uint32_t v = 0;
      // Output bytes combine with the first byte highest: {0x01, 0x02} gives 0x0102.
      for (std::uint8_t b : r.bytes) v = (v << 8) | b;
      console += ConsoleOutputText(r.code, v, static_cast<int>(r.bytes.size()));
    }
  }
  // Listeners get the new position and the console text as it stood at that point.
  e.events.HistoryMoved(history->Info(), console);
  return true;
}

// ---- the console ---------------------------------------------------------------------------

void DebugSession::ConsoleKey(int ch) { engine_->console.Key(ch); }
void DebugSession::EntryKeyPressed() { engine_->console.EntryKeyPressed(); }
bool DebugSession::ConsoleInputGateOpen() const { return engine_->console.GateOpen(); }
void DebugSession::SetConsoleInputGate(bool open) { engine_->console.SetGateOpen(open); }

}  // namespace volmar::debugger
