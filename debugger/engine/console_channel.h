// The console requests of the module's program: output of numbers,
// characters and floats into the console window, and input through the
// entry dialogs, the character entry and the pending key, behind the
// console input gate.  Requests are served on the link thread; keys and
// the gate come from the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"
#include "engine_control.h"
#include "link.h"
#include "session_listener.h"

namespace volmar::debugger {

// What the console window shows of an output request's value (`dataBytes`
// bytes gathered most significant first), and of the echo of an input
// request's reply bytes, as the requests are served.
std::string ConsoleOutputText(std::uint8_t code, std::uint32_t value, int dataBytes);
std::string ConsoleEchoText(std::uint8_t code, const std::vector<std::uint8_t>& bytes);

class ConsoleChannel {
 public:
  ConsoleChannel(Link& link, EngineControl& control, SessionListener& events, SessionPrompts& prompts)
      : link_(link), control_(control), events_(events), prompts_(prompts) {}

  // A byte other than QUERY that may be a console request: served and
  // true, or false when it is none.
  bool HandleRequest(std::uint8_t code);

  // The gate from the ConsIn setting and the token file's #CONSOLEIN: 1
  // opens, 2 closes, 0 (or no directive) is automatic, which is open.
  void SetGate(int consInSetting, int consoleInputLimit) {
    const int code = consInSetting != 0 ? consInSetting : consoleInputLimit;
    gateOpen_.store(code != 2);
  }
  bool GateOpen() const { return gateOpen_.load(); }
  void SetGateOpen(bool open) { gateOpen_.store(open); }
  // A key pressed in the console window: the answer to the next key request.
  void Key(int ch) { pendingKey_.store(ch & 0xFF); }
  // A key pressed in the character entry field.
  void EntryKeyPressed() { entryKeyFlag_.store(true); }

 private:
  void Output(std::uint8_t code, int dataBytes);
  void NumberInput(std::uint8_t code);
  void CharInput();
  void KeyInput();
  void SendEntryBytes(std::uint64_t value, int count);

  Link& link_;
  EngineControl& control_;
  SessionListener& events_;
  SessionPrompts& prompts_;
  std::atomic<bool> gateOpen_{false};
  std::atomic<int> pendingKey_{0};
  std::atomic<bool> entryKeyFlag_{false};
  long consoleValue_ = 0;      // ConsoleValue: the number entries' value (link thread)
  double consoleFloat_ = 0.0;  // ConsoleFloat: the float entry's value (link thread)
};

}  // namespace volmar::debugger
