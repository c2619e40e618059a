// The debugger window's side of the core: creation, activation, and the
// run commands of its menu, each acting only in the states the menu
// allows.  Runs on the user-interface thread; a command only sets the
// values it needs and then EngineState, and the engine acts on the
// module's next QUERY.
#include <unistd.h>

#include "debugger.h"

namespace volmar::debugger {

// Runs on the user-interface thread. Each run command checks EngineState, stores any values the
// next engine move needs, and then sets the state; the link thread acts on the module's next
// QUERY. Most commands act only from IDLE; Execute and Reset act in any state, MonitorStop only
// while monitoring, and Examine and Change only after a location check and a connection check.
// Activate prepares the port and waits in EXE2 for the module; EngineStateName names each state
// for display.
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
    case EngineState::STOP: return "STOP";
    case EngineState::CLOSED: return "CLOSED";
  }
  return "?";
}

Debugger::Debugger(DebugView& view, Clock& clock)
    : view_(view),
      clock_(clock),
      tokens_(std::make_unique<TokenFileImage>()),
      lines_(kLineTableCapacity),
      data_(kDataSymbolCapacity),
      names_(kNameStoreCapacity) {
  ClearLists();
  // Watch values start at 0 until the first read.
  for (auto& v : watchValues_) v.store(0);
}

Debugger::~Debugger() { CloseSymbolFile(); }

void Debugger::Activate() {
  view_.EnableProgramCommands(true);
  // The speed is set only once one has been chosen.
  if (port_ != nullptr && speedIndex_.load() != volmar::LineSpeed::Unset) port_->SetSpeed(speedIndex_.load());
  if (port_ != nullptr) port_->Purge();
  {
    // watchLines_ is cleared under watchMutex_.
    std::lock_guard<std::mutex> lock(watchMutex_);
    watchLines_.clear();
  }
  view_.ClearWindows();
  view_.ShowWatchWindow({});
  // EXE2 makes the first QUERY after the module resets read the status and stop.
  state_.Store(EngineState::EXE2);
  gateOpen_.store(false);
  Log("Reset the Volmar to Reconnect Debug Protocol...");
}

void Debugger::Step() {
  if (state_.Load() == EngineState::IDLE) state_.Store(EngineState::STEP);
}

void Debugger::Pass() {
  if (state_.Load() != EngineState::IDLE) return;
  // The SP at the time of the command is the reference for MonitorStep's PASS test.
  savedSP_.store(sp_.load());
  state_.Store(EngineState::PASS);
}

void Debugger::Trace() {
  if (state_.Load() == EngineState::IDLE) state_.Store(EngineState::TRACE);
}

void Debugger::Execute() {
  // The message appears only from IDLE, but EXE1 is set in any state.
  if (state_.Load() == EngineState::IDLE) Log("Execute Command:");
  state_.Store(EngineState::EXE1);
}

void Debugger::MonitorVerbose() {
  if (state_.Load() != EngineState::IDLE) return;
  silentMonitor_.store(false);
  state_.Store(EngineState::MONITOR);
}

void Debugger::MonitorSilent() {
  if (state_.Load() != EngineState::IDLE) return;
  silentMonitor_.store(true);
  state_.Store(EngineState::MONITOR);
}

void Debugger::MonitorStop() {
  // Only a running monitor changes, atomically against the engine moving it on; EXE2 makes the
  // next QUERY read the status and stop.
  state_.CompareExchange(EngineState::MONITOR, EngineState::EXE2);
}

void Debugger::SwitchTask() {
  if (state_.Load() == EngineState::IDLE) state_.Store(EngineState::SWITCH);
}

void Debugger::Reset() {
  Log("Reset Command...");
  // The pulse comes before the state, so RESET purges what arrives after it.
  if (port_ != nullptr) port_->ResetPulse(kResetHoldMs);
  state_.Store(EngineState::RESET);
}

bool Debugger::Examine(int location) {
  // Valid locations are 0 to 247; the location is kept even when the connection check then fails.
  if (location < 0 || location > 247) return false;
  examinedLocation_.store(location);
  if (!ConnectionCheck()) return false;
  state_.Store(EngineState::GET);
  return true;
}

bool Debugger::Change() {
  // Change writes to the location stored by the last Examine, and only below 128.
  if (examinedLocation_.load() >= 128) return false;
  if (!ConnectionCheck()) return false;
  state_.Store(EngineState::SET);
  return true;
}

}  // namespace volmar::debugger
