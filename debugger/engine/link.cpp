// The byte-level primitives of the link: the echo-checked send, the
// QUERY-synchronised send, the request/reply exchange, register reads and
// writes, and the re-synchronisation.  All run on the link thread.
#include "link.h"

#include <cstdarg>
#include <cstdio>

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

void Link::LogF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  events_.LogLine(text);
}

void Link::ReplaceLastF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  events_.LogLineReplaced(text);
}

void Link::Attach(BytePort* port) {
  echoWindowMs_.store(port != nullptr && port->IsPseudoTerminal() ? kPseudoTerminalEchoWindowMs : kEchoWindowMs);
  port_.store(port);
}

int Link::ReadOne() {
  BytePort* port = port_.load();
  if (port == nullptr) {
    clock_.SleepMs(50);
    return -1;
  }
  return port->ReadByte();
}

void Link::Purge() {
  if (BytePort* port = port_.load()) port->Purge();
}

// BACK(b): wait 1 ms (on a line that takes time), write b and read until
// its echo comes, giving up 4 ms after the write (the first read, up to 50 ms, is always made; on a
// pseudo-terminal the wait is longer, see kPseudoTerminalEchoWindowMs).
// Whatever arrived before the write cannot be the echo: it is discarded
// first, so a QUERY still waiting in the buffer never passes for the echo
// of a 0x70.
bool Link::SendWithEcho(std::uint8_t b) {
  if (Paced()) clock_.SleepMs(1);
  if (BytePort* port = port_.load()) {
    port->Purge();
    port->WriteByte(b);
  }
  const std::int64_t written = clock_.NowMs();
  const int window = echoWindowMs_.load();
  int last = -1;  // the last byte that came, whichever read brought it
  for (bool first = true;; first = false) {
    if (!first && clock_.NowMs() - written >= window) break;
    if (!first && control_.Stopping()) return false;  // STOP ends the wait within one read, quietly
    const int r = ReadOne();
    if (r == b) return true;
    if (r >= 0) last = r;
  }
  if (control_.Stopping()) return false;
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
// it has been quiet for one read (bounded as SendAfterQuery's draining
// is), the exchange that wanted a reply takes none, and the engine is back
// at IDLE, as after a reply that did not come.
void Link::EchoFailed() {
  ++linkFaults_;
  const std::int64_t start = clock_.NowMs();
  while (!control_.Stopping() && clock_.NowMs() - start < kDrainLimitMs && ReadOne() >= 0) {
  }
  control_.Advance(EngineState::IDLE);
}

// SendCommand(b): b must follow one of the module's QUERYs.  Soon after a
// QUERY it goes out at once; otherwise the line is drained and the next
// byte awaited.
void Link::SendAfterQuery(std::uint8_t b) {
  if (clock_.NowMs() - lastQueryTime_.load() > kQueryHoleMs) {
    int lastReceived = -1;
    const std::int64_t drainStart = clock_.NowMs();
    while (!control_.Stopping()) {
      const int r = ReadOne();
      if (r < 0) break;
      lastReceived = r;
      NoteQuery();
      if (clock_.NowMs() - drainStart >= kDrainLimitMs) {
        Log("Timeout waiting for command QUERY hole.");
        break;
      }
    }
    for (;;) {
      const EngineState s = control_.State();
      if (s == EngineState::STOP || s == EngineState::IDLE) break;
      if (clock_.NowMs() - lastQueryTime_.load() >= kQueryRetryMs) {
        Log("Timeout waiting for QUERY retry.");
        ++timeOuts_;
        control_.Advance(EngineState::IDLE);
        return;
      }
      const int r = ReadOne();
      if (r >= 0) {
        lastReceived = r;
        break;
      }
    }
    if (lastReceived == QUERY)
      NoteQuery();
    else if (!control_.Stopping())
      Log("Unexpected value received when expecting QUERY.");
  }
  SendWithEcho(b);
}

int Link::WaitReply() {
  for (;;) {
    if (control_.Stopping()) return -1;
    if (clock_.NowMs() - lastQueryTime_.load() >= kQueryRetryMs) {
      Log("Timeout waiting for QUERY retry.");
      ++timeOuts_;
      control_.Advance(EngineState::IDLE);
      return -1;
    }
    const int r = ReadOne();
    if (r >= 0) {
      if (r == QUERY) NoteQuery();
      return r;
    }
  }
}

int Link::Exchange(std::uint8_t b) {
  if (!SendWithEcho(b)) return kNoReply;
  NoteQuery();
  return WaitReply();  // kNoReply on a time-out or STOP
}

int Link::ReadValue(int location) {
  if (Exchange(protocol::GETVALUE) != BYTE_ACK) {
    if (!control_.Stopping()) Log("Did not receive BYTE_ACK in GETVALUE");
    return -1;
  }
  const int v = Exchange(static_cast<std::uint8_t>(location));
  if (v == kNoReply) return -1;  // no value came: a failed read, never a 0
  if (setup_.format.load() == RegisterFormat::VM10) {
    // Format 0 modules send one byte more after the value (on an unpaced
    // line it is there already).
    if (Paced()) clock_.SleepMs(10);
    ReadOne();
  }
  return v;
}

int Link::WriteValue(int location, int value) {
  int r = Exchange(protocol::SETVALUE);
  if (r != BYTE_ACK) return r;
  r = Exchange(static_cast<std::uint8_t>(location));
  if (r != BYTE_ACK) return r;
  return Exchange(static_cast<std::uint8_t>(value));
}

bool Link::Resync() {
  Log("Debug Protocol Re-Sync...");
  Purge();
  SendAfterQuery(CMD_CONTINUE);
  const int r = WaitReply();
  return r == QUERY;  // WaitReply noted the time of a QUERY
}

}  // namespace volmar::debugger
