// The link thread: reads every byte the module sends and feeds the
// non-zero ones to the protocol engine.  It starts with the session's
// StartLink and ends once EngineState is STOP (within one 50 ms read) or
// it is told to terminate.
#pragma once

#include <atomic>
#include <thread>

#include "protocol_engine.h"

namespace volmar::debugger {

class LinkThread {
 public:
  explicit LinkThread(ProtocolEngine& engine) : engine_(engine) {}
  ~LinkThread() { Stop(); }
  LinkThread(const LinkThread&) = delete;
  LinkThread& operator=(const LinkThread&) = delete;

  void Start();
  bool Running() const { return thread_.joinable() && !done_.load(); }
  // Tells the thread to end and waits for it.
  void Stop();

 private:
  ProtocolEngine& engine_;
  std::thread thread_;
  std::atomic<bool> terminate_{false};
  std::atomic<bool> done_{false};
};

}  // namespace volmar::debugger
