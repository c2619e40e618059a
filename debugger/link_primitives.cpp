// The byte-level primitives of the link: the echo-checked send, the
// QUERY-synchronised send, the request/reply exchange, register reads and
// writes, and the re-synchronisation.  All run on the link thread.
#include <cstdarg>
#include <cstdio>

#include "debugger.h"
#include "protocol.h"

namespace volmar::debugger {

using namespace volmar::protocol;

namespace {

std::string FormatV(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

void Debugger::LogF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  view_.LogLine(text);
}

void Debugger::ReplaceLastF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  view_.ReplaceLastLogLine(text);
}

void Debugger::Advance(EngineState next) {
  const std::int64_t seen = engineSerial_.load();
  state_.Move(seen >= 0 ? static_cast<std::uint32_t>(seen) : state_.Serial(), next);
}

int Debugger::ReadOne() {
  if (port_ == nullptr) {
    clock_.SleepMs(50);
    return -1;
  }
  const int b = port_->ReadByte();
  if (b >= 0) lastByte_ = b;
  return b;
}

// BACK(b): wait 1 ms, write b and read until its echo comes, giving up 4 ms
// after the write (the first read, up to 50 ms, is always made; on a
// pseudo-terminal the wait is longer, see kPseudoTerminalEchoWindowMs).
// Whatever arrived before the write cannot be the echo: it is discarded
// first, so a QUERY still waiting in the buffer never passes for the echo
// of a 0x70.
bool Debugger::BACK(std::uint8_t b) {
  clock_.SleepMs(1);
  if (port_ != nullptr) {
    port_->Purge();
    port_->WriteByte(b);
  }
  const std::int64_t written = clock_.NowMs();
  int last = -1;  // the last byte that came, whichever read brought it
  for (bool first = true;; first = false) {
    if (!first && clock_.NowMs() - written >= echoWindowMs_) break;
    if (!first && Stopping()) return false;  // STOP ends the wait within one read, quietly
    const int r = ReadOne();
    if (r == b) return true;
    if (r >= 0) last = r;
  }
  if (last >= 0) {
    LogF("Illegal Protocol Character in BACK: %2x", last);
  } else {
    Log("Timeout waiting for echo in BACK");
    ++timeOuts_;
  }
  EchoFailed();
  return false;
}

// The echo may still come, and the module's reply after it: read as data
// they would shift every later byte by one.  So the line is drained until
// it has been quiet for one read (bounded as SendCommand's draining is),
// the exchange that wanted a reply takes none, and the engine is back at
// IDLE, as after a reply that did not come.
void Debugger::EchoFailed() {
  ++linkFaults_;
  const std::int64_t start = clock_.NowMs();
  while (!Stopping() && clock_.NowMs() - start < kDrainLimitMs && ReadOne() >= 0) {
  }
  Advance(EngineState::IDLE);
}

// SendCommand(b): b must follow one of the module's QUERYs.  Soon after a
// QUERY it goes out at once; otherwise the line is drained and the next
// byte awaited.
void Debugger::SendCommand(std::uint8_t b) {
  if (clock_.NowMs() - lastQueryTime_.load() > kQueryHoleMs) {
    int lastReceived = -1;
    const std::int64_t drainStart = clock_.NowMs();
    while (!Stopping()) {
      const int r = ReadOne();
      if (r < 0) break;
      lastReceived = r;
      lastQueryTime_.store(clock_.NowMs());
      if (clock_.NowMs() - drainStart >= kDrainLimitMs) {
        Log("Timeout waiting for command QUERY hole.");
        break;
      }
    }
    for (;;) {
      const EngineState s = state_.Load();
      if (s == EngineState::STOP || s == EngineState::IDLE) break;
      if (clock_.NowMs() - lastQueryTime_.load() >= kQueryRetryMs) {
        Log("Timeout waiting for QUERY retry.");
        ++timeOuts_;
        Advance(EngineState::IDLE);
        return;
      }
      const int r = ReadOne();
      if (r >= 0) {
        lastReceived = r;
        break;
      }
    }
    if (lastReceived == QUERY)
      lastQueryTime_.store(clock_.NowMs());
    else
      Log("Unexpected value received when expecting QUERY.");
  }
  BACK(b);
}

int Debugger::WaitReply() {
  for (;;) {
    if (Stopping()) return -1;
    if (clock_.NowMs() - lastQueryTime_.load() >= kQueryRetryMs) {
      Log("Timeout waiting for QUERY retry.");
      ++timeOuts_;
      Advance(EngineState::IDLE);
      return -1;
    }
    const int r = ReadOne();
    if (r >= 0) {
      if (r == QUERY) lastQueryTime_.store(clock_.NowMs());
      return r;
    }
  }
}

int Debugger::Exchange(std::uint8_t b) {
  if (!BACK(b)) return kNoReply;
  lastQueryTime_.store(clock_.NowMs());
  return WaitReply();  // kNoReply on a time-out or STOP
}

int Debugger::GETVALUE(int location) {
  if (Exchange(protocol::GETVALUE) != BYTE_ACK) {
    Log("Did not receive BYTE_ACK in GETVALUE");
    return -1;
  }
  const int v = Exchange(static_cast<std::uint8_t>(location));
  if (v == kNoReply) return -1;  // no value came: a failed read, never a 0
  if (registerFormat_.load() == volmar::RegisterFormat::VM10) {
    // Format 0 modules send one byte more after the value.
    clock_.SleepMs(10);
    ReadOne();
  }
  return v;
}

int Debugger::SETVALUE(int location, int value) {
  int r = Exchange(protocol::SETVALUE);
  if (r != BYTE_ACK) return r;
  r = Exchange(static_cast<std::uint8_t>(location));
  if (r != BYTE_ACK) return r;
  return Exchange(static_cast<std::uint8_t>(value));
}

bool Debugger::ProtocolResync() {
  Log("Debug Protocol Re-Sync...");
  if (port_ != nullptr) port_->Purge();
  SendCommand(CMD_CONTINUE);
  const int r = WaitReply();
  return r == QUERY;  // WaitReply noted the time of a QUERY
}

}  // namespace volmar::debugger
