// Serves one virtual module on a pseudo-terminal: the host opens the
// terminal's device path as if it were the module's serial port.
//
// A DTR pulse cannot be seen on a pseudo-terminal (it has no modem
// lines), so the server takes these as the reset line instead:
//  - the host setting the line speed to 0 (B0, the POSIX way of dropping
//    DTR) holds the module in reset; setting any other speed afterwards
//    releases it, and the module starts again as after a DTR pulse;
//  - a reset request flag set from outside (volsim sets it on SIGUSR1);
//  - CMD_RESET, which the module's protocol honours by itself.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include "fault_line.h"
#include "module_link.h"

namespace volsim {

struct ServeOptions {
  int baud = 0;           // pace the module's bytes at this speed; 0: no pacing
  bool paceAtLineSpeed = false;  // pace at the speed the host set on the line
  FaultOptions faults;    // a faulty line (none by default)
  // Told, on the serving thread, when the program stops on a fault: the
  // fault's text and the faulting token's address.
  std::function<void(const std::string& fault, int address)> onFault;
};

class PtyServer {
 public:
  PtyServer() = default;
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Opens the pseudo-terminal in raw mode; false with a reason.
  bool Open(std::string& error);
  const std::string& DevicePath() const { return path_; }

  // Serves until *stop becomes non-zero.  *reset, when set, is cleared and
  // resets the module.
  void Serve(ModuleLink& link, const ServeOptions& options, std::atomic<int>* stop,
             std::atomic<int>* reset);
  // Closes the terminal: the host's end of the line sees a hang-up.
  void Close();

 private:
  int master_ = -1;
  std::string path_;
};

// Line speed in bits per second of a termios speed code; 0 for B0 or an
// unknown code.
int BaudOfSpeedCode(unsigned code);

}  // namespace volsim
