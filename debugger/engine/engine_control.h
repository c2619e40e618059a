// EngineState as the engine's parts use it: the user-interface thread's
// commands, the link thread's moves (which give way to a command given
// after the engine took up the byte it is handling), and the question
// every wait asks, "is the link stopping?".  Each change is told to the
// session's listeners.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine_state.h"
#include "session_listener.h"

namespace volmar::debugger {

class EngineControl {
 public:
  explicit EngineControl(SessionListener& events) : events_(events) {}

  EngineState State() const { return state_.Load(); }
  // A command: always takes effect, and wins over whatever the link
  // thread was about to set.
  void Command(EngineState s) {
    state_.Store(s);
    events_.StateChanged(s);
  }
  // A command that applies only in state `expected`.
  bool CommandIf(EngineState expected, EngineState next) {
    if (!state_.CompareExchange(expected, next)) return false;
    events_.StateChanged(next);
    return true;
  }
  // The link thread moves the state on, but never away from STOP or
  // CLOSED, nor over a command given after the engine took up the byte it
  // is handling.
  void Advance(EngineState next) {
    const std::int64_t seen = engineSerial_.load();
    if (state_.Move(seen >= 0 ? static_cast<std::uint32_t>(seen) : state_.Serial(), next)) events_.StateChanged(next);
  }
  bool Stopping() const { return state_.Load() == EngineState::STOP; }
  // A command came after the engine took up the byte it is handling: what
  // the engine was doing is superseded (its retries stop).
  bool CommandGiven() const {
    const std::int64_t seen = engineSerial_.load();
    return seen >= 0 && static_cast<std::uint32_t>(seen) != state_.Serial();
  }
  // The engine takes up a byte, and is done with it.  It handles the byte
  // in the state returned, read with the serial in one load: a command
  // given after that is one the handling gives way to, never one it
  // half-follows (in the new state but with its moves and retries
  // superseded).  Moves outside a byte (a primitive called on its own)
  // take the serial of the moment.
  EngineState BeginByte() {
    const auto [state, serial] = state_.StateAndSerial();
    engineSerial_.store(serial);
    return state;
  }
  void EndByte() { engineSerial_.store(-1); }

 private:
  SessionListener& events_;
  EngineStateCell state_;
  // The command serial when the engine took up its current byte; -1
  // outside a byte.
  std::atomic<std::int64_t> engineSerial_{-1};
};

}  // namespace volmar::debugger
