/*
 * Runs ProtocolEngine::Run on its own thread; a finished thread stays joinable, so Start begins
 * again only after Stop has joined it.
 */
#include "link_thread.h"

namespace volmar::debugger {

void LinkThread::Start() {
  if (thread_.joinable()) return;
  terminate_.store(false);
  done_.store(false);
  thread_ = std::thread([this] {
    engine_.Run(terminate_);
    done_.store(true);
  });
}

void LinkThread::Stop() {
  if (!thread_.joinable()) return;
  terminate_.store(true);
  thread_.join();
}

}  // namespace volmar::debugger
