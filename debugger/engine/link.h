// The link: the byte-level primitives of the debug protocol over a
// BytePort and a Clock, on the link thread.  Each is named for what it
// does; the protocol's own names are given beside them.
//
//   SendWithEcho   (BACK)        write a byte and wait for its echo
//   SendAfterQuery (SendCommand) a byte that must follow one of the module's QUERYs
//   Exchange       (Exchange)    a byte with its echo, then the module's reply
//   ReadValue      (GETVALUE)    a byte of the module's memory or registers
//   WriteValue     (SETVALUE)    the same, written
//   Resync         (ProtocolResync)
//
// The port is attached before the link thread starts and detached after
// it ended; the register format and line speed may change at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "byte_port.h"
#include "clock.h"
#include "engine_control.h"
#include "link_settings.h"
#include "session_listener.h"

namespace volmar::debugger {

// Time limits of the link, in milliseconds.
inline constexpr int kQueryHoleMs = 500;       // SendAfterQuery sends at once this soon after a QUERY
inline constexpr int kDrainLimitMs = 2500;     // SendAfterQuery's draining
inline constexpr int kQueryRetryMs = 1500;     // a silent module gives up the exchange
inline constexpr int kEchoWindowMs = 4;        // SendWithEcho's wait for the echo after the first read
// SendWithEcho's wait on a pseudo-terminal, the way to the served virtual
// module: its bytes pass the kernel's terminal layer, whose work runs in
// ordinary kernel threads; on a loaded machine an echo takes hundreds of
// milliseconds there, where a real module's UART takes microseconds.
inline constexpr int kPseudoTerminalEchoWindowMs = 1000;
// What Exchange returns when it took no reply: the echo did not come (the
// byte stream may be out of step), the wait ran out, or STOP.
inline constexpr int kNoReply = -1;
inline constexpr int kResetHoldMs = 1000;      // DTR low for the reset pulse

// The two settings of the link that the PC and the module agree on, as
// both threads share them: Unset until a setting or a token file chooses.
struct LinkSetup {
  std::atomic<LineSpeed> speed{LineSpeed::Unset};
  std::atomic<RegisterFormat> format{RegisterFormat::Unset};
  std::atomic<bool> speedFromFile{false};  // the last token file load took the speed from its #DLSPEED
};

class Link {
 public:
  Link(Clock& clock, EngineControl& control, const LinkSetup& setup, SessionListener& events)
      : clock_(clock), control_(control), setup_(setup), events_(events) {}

  // The port the primitives use (nullptr: none).  On a pseudo-terminal
  // SendWithEcho waits longer for its echo.
  void Attach(BytePort* port);
  BytePort* Port() const { return port_.load(); }
  Clock& Time() { return clock_; }

  // One byte, -1 for none within the port's read time-out.
  int ReadOne();
  // BACK: false when the echo did not come (logged as the protocol says).
  bool SendWithEcho(std::uint8_t b);
  // SendCommand.
  void SendAfterQuery(std::uint8_t b);
  // The module's reply to b, or kNoReply.
  int Exchange(std::uint8_t b);
  // One byte as Exchange waits for it (1.5 s after the last QUERY); -1 on
  // a time-out (logged, IDLE) or STOP.
  int WaitReply();
  // GETVALUE: the value, or -1 when a reply was missing.
  int ReadValue(int location);
  // SETVALUE: the module's last reply (BYTE_ACK when all went well).
  int WriteValue(int location, int value);
  // ProtocolResync: true when a QUERY came back.
  bool Resync();
  // Discards what the module sent and nobody read.
  void Purge();

  // A QUERY (or any byte the engine takes up) came now.
  void NoteQuery() { lastQueryTime_.store(clock_.NowMs()); }
  std::int64_t LastQueryTime() const { return lastQueryTime_.load(); }
  // How often a wait for the module ran out (each sets IDLE).
  int TimeOuts() const { return timeOuts_.load(); }
  // How often a byte's echo did not come or another byte came instead:
  // each time the exchange took no reply, the line was drained and the
  // engine went back to IDLE.
  int LinkFaults() const { return linkFaults_.load(); }

  void Log(const std::string& text) { events_.LogLine(text); }
  void LogF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ReplaceLastF(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  // The port's bytes take line time: the pauses for a UART apply.
  bool Paced() const {
    BytePort* port = port_.load();
    return port == nullptr || port->LinePaced();
  }
  // A missing or wrong echo: the byte stream may be out of step, so
  // whatever the module still sends of it is drained before going on.
  void EchoFailed();

  Clock& clock_;
  EngineControl& control_;
  const LinkSetup& setup_;
  SessionListener& events_;
  std::atomic<BytePort*> port_{nullptr};
  std::atomic<int> echoWindowMs_{kEchoWindowMs};
  std::atomic<std::int64_t> lastQueryTime_{0};
  std::atomic<int> timeOuts_{0};
  std::atomic<int> linkFaults_{0};
};

}  // namespace volmar::debugger
