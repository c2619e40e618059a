// The virtual module for a debug session, as the debugger window and
// volrun --sim use it.  By default the module runs in this process and
// the session reaches it through an in-memory byte port: no terminal, no
// line-speed pauses (a pace may be set to see a real line's timing).  A
// pseudo-terminal line, with the module served on a thread of its own,
// is there for the tests of that way.  The debugger layer knows it only as
// a VirtualModuleFactory, so that it does not depend on the module's
// layer; the front ends hand this one in.
#pragma once

#include <memory>

#include "debug_session.h"

namespace volsim {
class InProcessModule;
class TokenMachine;
class VirtualModuleHost;
}  // namespace volsim

namespace volmar::host {

class VirtualModulePort final : public debugger::VirtualModuleFactory {
 public:
  enum class Line {
    InProcess,       // an in-memory byte port; the module runs on the link thread's reads
    PseudoTerminal,  // a pseudo-terminal opened as a serial port; the module served on a thread
  };
  struct Options {
    Line line = Line::InProcess;
    int paceBaud = 0;              // in process: the module's bytes leave at this speed (0: at once)
    bool paceAtLineSpeed = false;  // pace at the speed the host sets on the line instead
    std::size_t historyCapBytes = 64u << 20;  // in process: the run history's memory
  };

  VirtualModulePort();
  explicit VirtualModulePort(const Options& options);
  ~VirtualModulePort() override;
  debugger::BytePort* Start(RegisterFormat format, LineSpeed speed, const debugger::ModuleNotices& notices,
                            std::string& error) override;
  void Stop() override;
  debugger::ModuleHistory* History() override;
  // The pace of the in-process line from now on (0: none).
  void SetPace(int baud);
  // The memory the in-process module's run history may hold.
  void SetHistoryCap(std::size_t bytes);
  // The running module's machine (null before Start), for tests that look
  // at it while no session reads.
  volsim::TokenMachine* Machine();

 private:
  class InProcessPort;
  class InProcessHistory;
  Options options_;
  RegisterFormat format_ = RegisterFormat::Unset;  // the format the module runs with
  std::unique_ptr<InProcessPort> inProcess_;
  std::unique_ptr<InProcessHistory> history_;  // over inProcess_
  std::unique_ptr<volsim::VirtualModuleHost> served_;
  std::unique_ptr<debugger::SerialPort> servedPort_;
};

}  // namespace volmar::host
