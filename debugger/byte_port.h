// The debugger's serial line as the link primitives use it: one byte in
// with a time-out, one byte out, the receive buffer discarded, the line
// speed and the reset line.  SerialPort is the real one; tests put a
// simulated line behind it.
#pragma once

#include <cstdint>

#include "link_settings.h"

namespace volmar::debugger {

class BytePort {
 public:
  virtual ~BytePort() = default;
  virtual bool IsOpen() const = 0;
  // One byte as soon as one is there, or -1 when none came within the
  // read time-out (50 ms).  A failed read counts as one that brought
  // nothing.
  virtual int ReadByte() = 0;
  // False when the byte could not be written within 1 s.
  virtual bool WriteByte(std::uint8_t byte) = 0;
  // Discards everything received and not yet read.
  virtual void Purge() = 0;
  // The line speed (Unset: the default); false when the device refused it.
  virtual bool SetSpeed(volmar::LineSpeed speed) = 0;
  // Holds the module's reset line (DTR) low for holdMs, then raises it.
  virtual void ResetPulse(int holdMs) = 0;
  // True once the device has gone (unplugged, the other end closed).
  virtual bool Lost() const { return false; }
  // True for a pseudo-terminal (how the served virtual module is
  // reached): its bytes may take far longer than a serial line's.
  virtual bool IsPseudoTerminal() const { return false; }
  // True for a line whose bytes take time (a serial device, a
  // pseudo-terminal, a paced in-memory line): the protocol's pauses for a
  // UART apply.  An unpaced in-memory line answers at once, and the
  // link spends no time waiting for a line that is not there.
  virtual bool LinePaced() const { return true; }
};

}  // namespace volmar::debugger
