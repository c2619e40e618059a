// The virtual module for a debug session: a module served in this process
// on a pseudo-terminal, as the debugger window and volrun --sim use it.
// The debugger layer knows it only as a VirtualModuleFactory, so that it
// does not depend on the virtual module's layer; the front ends hand this
// one in.
#pragma once

#include <memory>

#include "debug_session.h"

namespace volsim {
class VirtualModuleHost;
}

namespace volmar::host {

class VirtualModulePort final : public debugger::VirtualModuleFactory {
 public:
  // The module's bytes are paced at the line speed the host sets, as on a
  // real line, unless `paceAtLineSpeed` is false (tests that need speed).
  explicit VirtualModulePort(bool paceAtLineSpeed = true);
  ~VirtualModulePort() override;
  std::string Start(RegisterFormat format, const debugger::FaultHandler& onFault, std::string& error) override;
  void Stop() override;
  // The running module (null before Start), for tests that look at it.
  volsim::VirtualModuleHost* Module() { return module_.get(); }

 private:
  std::unique_ptr<volsim::VirtualModuleHost> module_;
  RegisterFormat format_ = RegisterFormat::Unset;  // the format the module runs with
  bool pace_;
};

}  // namespace volmar::host
