// A virtual module served on a pseudo-terminal from a thread of the
// calling program: the debugger (volrun --sim, the IDE's virtual port, the
// tests) opens DevicePath() like a serial port.  By default the module's
// bytes are paced at the line speed the host sets, as on a real line.
#pragma once

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "module_link.h"
#include "pty_server.h"
#include "token_machine.h"

namespace volsim {

class VirtualModuleHost {
 public:
  explicit VirtualModuleHost(volmar::RegisterFormat format = volmar::kLibraryRegisterFormat);
  ~VirtualModuleHost();
  VirtualModuleHost(const VirtualModuleHost&) = delete;
  VirtualModuleHost& operator=(const VirtualModuleHost&) = delete;

  ServeOptions& Options() { return options_; }
  LinkTiming& Timing() { return timing_; }
  // Opens the terminal and starts serving; false with a reason.
  bool Start(std::string& error);
  const std::string& DevicePath() const { return server_.DevicePath(); }
  // Ends the serving thread.
  void Stop();
  // Closes the module's end of the line while the host may still have
  // it open, as an unplugged cable does (then stops serving).
  void Unplug();
  // The machine, for looking at it once the serving thread has stopped.
  TokenMachine& Machine() { return machine_; }
  // The program's last fault since the last call (from any thread): its
  // text and the faulting token's address.  Options().onFault, when set
  // before Start(), is told as well, on the serving thread.
  bool TakeFault(std::string& text, int& address);

 private:
  TokenMachine machine_;
  MachineAdapter<TokenMachine> adapter_;
  ServeOptions options_;
  LinkTiming timing_;
  std::unique_ptr<ModuleLink> link_;
  PtyServer server_;
  std::thread thread_;
  std::atomic<int> stop_{0};
  std::atomic<int> reset_{0};
  std::mutex faultMutex_;
  bool faultPending_ = false;
  std::string faultText_;
  int faultAddress_ = -1;
};

}  // namespace volsim
