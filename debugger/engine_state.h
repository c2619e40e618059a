// The protocol engine's state: what the link thread does with the next
// byte from the module.  The user-interface thread sets it to start a
// command; the link thread moves it on as the command runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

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
  REVIEW = 27,        // the module was taken to another point of its run: read the status and the watches at its QUERY
  STOP = 98,          // the link thread must end; every wait gives up
  CLOSED = 99,        // the debugger window was closed
};

// The state's name as written above ("IDLE", "TRACE2", ...).
const char* EngineStateName(EngineState state);

// EngineState as the two threads share it, read and written whole.  The
// user-interface thread gives commands (Store, CompareExchange); the link
// thread moves the state on as a command runs (Move).  Every command bumps
// a serial number kept in the same atomic word, so that a move the link
// thread decided on before a command came never overwrites that command:
// a Reset pressed while the thread was busy connecting stays RESET.
class EngineStateCell {
 public:
  EngineState Load() const { return StateOf(word_.load()); }
  // The number of commands given so far.
  std::uint32_t Serial() const { return SerialOf(word_.load()); }
  // The state and the number of commands that led to it, read together.
  std::pair<EngineState, std::uint32_t> StateAndSerial() const {
    const std::uint64_t w = word_.load();
    return {StateOf(w), SerialOf(w)};
  }
  // A command: always takes effect.
  void Store(EngineState s) {
    std::uint64_t w = word_.load();
    while (!word_.compare_exchange_weak(w, Pack(SerialOf(w) + 1, s))) {
    }
  }
  // A command that applies only in state `expected`.
  bool CompareExchange(EngineState expected, EngineState next) {
    std::uint64_t w = word_.load();
    while (StateOf(w) == expected)
      if (word_.compare_exchange_weak(w, Pack(SerialOf(w) + 1, next))) return true;
    return false;
  }
  // The link thread's move to `next`: never away from STOP or CLOSED, and
  // not when a command came after `seenSerial`.
  bool Move(std::uint32_t seenSerial, EngineState next) {
    std::uint64_t w = word_.load();
    for (;;) {
      const EngineState s = StateOf(w);
      if (s == EngineState::STOP || s == EngineState::CLOSED || SerialOf(w) != seenSerial) return false;
      if (word_.compare_exchange_weak(w, Pack(seenSerial, next))) return true;
    }
  }

 private:
  static std::uint64_t Pack(std::uint32_t serial, EngineState s) {
    return static_cast<std::uint64_t>(serial) << 32 | static_cast<std::uint32_t>(s);
  }
  static EngineState StateOf(std::uint64_t w) { return static_cast<EngineState>(static_cast<std::int32_t>(w)); }
  static std::uint32_t SerialOf(std::uint64_t w) { return static_cast<std::uint32_t>(w >> 32); }

  std::atomic<std::uint64_t> word_{static_cast<std::uint64_t>(EngineState::IDLE)};
};

}  // namespace volmar::debugger
