#include "virtual_module_port.h"

#include "virtual_module_host.h"

namespace volmar::host {

VirtualModulePort::VirtualModulePort(bool paceAtLineSpeed) : pace_(paceAtLineSpeed) {}
VirtualModulePort::~VirtualModulePort() { Stop(); }

// A module runs on as long as the format stays: a new session (the window
// opened again) finds the program it downloaded before.
std::string VirtualModulePort::Start(RegisterFormat format, const debugger::FaultHandler& onFault,
                                     std::string& error) {
  if (module_ == nullptr || format_ != format) {
    module_ = std::make_unique<volsim::VirtualModuleHost>(format);
    format_ = format;
    module_->Options().onFault = onFault;
    module_->Options().paceAtLineSpeed = pace_;
    if (!module_->Start(error)) {
      module_.reset();
      return std::string();
    }
  }
  return module_->DevicePath();
}

void VirtualModulePort::Stop() {
  if (module_ != nullptr) module_->Stop();
  module_.reset();
  format_ = RegisterFormat::Unset;
}

}  // namespace volmar::host
