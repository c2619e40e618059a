#include "debug_session.h"

#include <cassert>

namespace volmar::debugger {

DebugSession::DebugSession(DebugView& view, Clock& clock, VirtualModuleFactory* virtualModule)
    : view_(view), debugger_(view, clock), link_(debugger_), virtualModule_(virtualModule) {}

DebugSession::~DebugSession() {
  Close();
  WaitForReset();
  link_.Stop();
  if (virtualModule_ != nullptr) virtualModule_->Stop();
}

bool DebugSession::Open(std::string& error) {
  if (port_.IsOpen()) return true;
  std::string path = choice_.devicePath;
  if (choice_.virtualModule) {
    if (virtualModule_ == nullptr) {
      error = "The virtual module could not be started: this program has none";
      return false;
    }
    std::string why;
    path = virtualModule_->Start(OrDefault(debugger_.RegisterFormat()), onFault_, why);
    if (path.empty()) {
      error = "The virtual module could not be started: " + why;
      return false;
    }
  }
  if (path.empty()) {
    error = "No serial device is set for the Comm Port.";
    return false;
  }
  if (!port_.Open(path, OrDefault(debugger_.SpeedIndex()))) {
    error = path + ": " + PortErrorText(port_.Error()) +
            (port_.ErrorDetail().empty() ? std::string() : " (" + port_.ErrorDetail() + ")");
    return false;
  }
  debugger_.AttachPort(&port_);
  debugger_.Activate();
  return true;
}

void DebugSession::Close() {
  WaitForReset();
  if (!port_.IsOpen()) return;
  debugger_.SetState(EngineState::STOP);
  link_.Stop();
  debugger_.SetState(EngineState::CLOSED);
  port_.Close();
}

bool DebugSession::StartReset() {
  if (resetRunning_.load()) return false;
  WaitForReset();
  resetRunning_.store(true);
  resetThread_ = std::thread([this] {
    debugger_.Reset();
    resetRunning_.store(false);
  });
  return true;
}

void DebugSession::WaitForReset() {
  if (resetThread_.joinable()) resetThread_.join();
}

bool DebugSession::LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) {
  const bool pause = link_.Running() && debugger_.State() != EngineState::IDLE;
  if (pause) {
    debugger_.SetState(EngineState::STOP);
    link_.Stop();
  }
  // The link thread reads the tables while it steps.
  assert(!link_.Running() || debugger_.State() == EngineState::IDLE);
  debugger_.SetSettings(settings);
  const bool loaded = debugger_.LoadProgram(tokenFileName);
  if (pause) {
    debugger_.SetState(EngineState::EXE2);
    link_.Start();
  }
  return loaded;
}

DebugSession::BreakToggle DebugSession::ToggleBreakPoint(int lineIndex) {
  if (lineIndex < 0 || lineIndex >= debugger_.LineCount()) return BreakToggle::NoSuchLine;
  bool removed = false;
  for (int k = 0; k < kListEntries; ++k)
    if (debugger_.BreakEntry(k) == lineIndex) {
      debugger_.SetBreakEntry(k, -1);
      removed = true;
    }
  if (removed) return BreakToggle::Removed;
  for (int k = 0; k < kListEntries; ++k)
    if (debugger_.BreakEntry(k) < 0) {
      debugger_.SetBreakEntry(k, lineIndex);
      return BreakToggle::Added;
    }
  view_.LogLine("No free break point: all " + std::to_string(kListEntries) + " are in use.");
  return BreakToggle::ListFull;
}

std::vector<int> DebugSession::BreakLines() const {
  std::vector<int> lines;
  for (int k = 0; k < kListEntries; ++k)
    if (debugger_.BreakEntry(k) >= 0) lines.push_back(debugger_.BreakEntry(k));
  return lines;
}

}  // namespace volmar::debugger
