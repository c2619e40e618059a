// The serial port on POSIX termios: opened exclusively, raw 8N1 at 9600 or
// 19200 baud without flow control, DTR and RTS driven by the program, a
// one-byte read that returns as soon as a byte is there or after 50 ms,
// and a reset pulse on DTR.  A pseudo-terminal has no modem lines: there
// the reset pulse holds the line at speed 0 (B0, which is how POSIX drops
// DTR) instead, which the virtual module takes as its reset line.
#pragma once

#include <atomic>
#include <termios.h>

#include <cstdint>
#include <string>

#include "byte_port.h"

namespace volmar::debugger {

enum class PortError {
  None,
  Open,          // the device could not be opened
  NotTerminal,   // the path is no terminal device
  Busy,          // another program holds the device
  Configure,     // the line settings were refused
  Speed,         // the line speed was refused
};

// "cannot open the device", ... for a PortError.
const char* PortErrorText(PortError error);

class SerialPort final : public BytePort {
 public:
  static constexpr int kReadTimeoutMs = 50;
  static constexpr int kWriteTimeoutMs = 1000;

  SerialPort() = default;
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens and configures the device; on failure the port stays closed and
  // Error() tells why (the system's reason in ErrorDetail()).
  bool Open(const std::string& path, volmar::LineSpeed speed);
  void Close();
  PortError Error() const { return error_; }
  const std::string& ErrorDetail() const { return detail_; }
  const std::string& Path() const { return path_; }

  bool IsOpen() const override { return fd_ >= 0; }
  int ReadByte() override;
  bool WriteByte(std::uint8_t byte) override;
  void Purge() override;
  bool SetSpeed(volmar::LineSpeed speed) override;
  void ResetPulse(int holdMs) override;
  bool Lost() const override { return lost_; }
  bool IsPseudoTerminal() const override { return pseudoTerminal_; }
  // Whether the device has modem lines (DTR works).
  bool HasModemLines() const { return modemLines_; }

 private:
  bool Fail(PortError error, const std::string& what);
  bool ModemLine(unsigned long request, int bits);
  // Waits for the descriptor; false on time-out.  Sets lost_ on a hang-up.
  bool WaitFor(short events, int timeoutMs);

  int fd_ = -1;
  std::string path_;
  termios saved_{};
  bool haveSaved_ = false;
  bool modemLines_ = true;
  bool pseudoTerminal_ = false;
  std::atomic<bool> lost_{false};  // set by the link thread, asked by the front end
  PortError error_ = PortError::None;
  std::string detail_;
  std::uint8_t buffer_[256];
  int head_ = 0, tail_ = 0;  // received bytes buffer_[head_, tail_) not yet read
};

}  // namespace volmar::debugger
