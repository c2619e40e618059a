/*
 * Runs a TokenMachine behind a pseudo-terminal on a thread of its own. Start opens the PtyServer,
 * builds the ModuleLink over the adapter and timing, and runs Serve with the stop_ and reset_
 * flags. Stop sets stop_ and joins the thread. Faults reported on the serving thread are kept
 * under faultMutex_ until TakeFault collects them.
 */
#include "virtual_module_host.h"

namespace volsim {

VirtualModuleHost::VirtualModuleHost(volmar::RegisterFormat format) : machine_(format), adapter_(machine_) {
  // Pacing follows the line speed the host sets unless the caller changes Options() before Start;
  // volsim's own default is no pacing.
  options_.paceAtLineSpeed = true;
}

VirtualModuleHost::~VirtualModuleHost() { Stop(); }

bool VirtualModuleHost::Start(std::string& error) {
  // A second Start while serving does nothing and reports success.
  if (thread_.joinable()) return true;
  if (!server_.Open(error)) return false;
  link_ = std::make_unique<ModuleLink>(adapter_, timing_);
  stop_ = 0;
  // Wraps whatever handler the caller set so each fault is recorded for TakeFault before that
  // handler is told; a Start after Stop wraps the already wrapped handler once more.
  auto told = options_.onFault;
  options_.onFault = [this, told](const std::string& text, int address) {
    {
      std::lock_guard<std::mutex> lock(faultMutex_);
      faultPending_ = true;
      faultText_ = text;
      faultAddress_ = address;
    }
    if (told) told(text, address);
  };
  thread_ = std::thread([this] { server_.Serve(*link_, options_, &stop_, &reset_); });
  return true;
}

void VirtualModuleHost::Stop() {
  if (!thread_.joinable()) return;
  stop_ = 1;
  thread_.join();
}

bool VirtualModuleHost::TakeFault(std::string& text, int& address) {
  std::lock_guard<std::mutex> lock(faultMutex_);
  if (!faultPending_) return false;
  faultPending_ = false;
  text = faultText_;
  address = faultAddress_;
  return true;
}

void VirtualModuleHost::Unplug() {
  Stop();
  server_.Close();
}

}  // namespace volsim
