// The link thread: reads every byte the module sends and feeds the
// non-zero ones to the protocol engine.  It starts with the debugger
// window's activation and ends once EngineState is STOP (within one 50 ms
// read) or it is told to terminate.
#pragma once

#include <atomic>
#include <thread>

#include "debugger.h"

namespace volmar::debugger {

class LinkThread {
 public:
  explicit LinkThread(Debugger& debugger) : d_(debugger) {}
  ~LinkThread() { Stop(); }
  LinkThread(const LinkThread&) = delete;
  LinkThread& operator=(const LinkThread&) = delete;

  void Start();
  bool Running() const { return thread_.joinable() && !done_.load(); }
  // Tells the thread to end and waits for it.
  void Stop();

 private:
  Debugger& d_;
  std::thread thread_;
  std::atomic<bool> terminate_{false};
  std::atomic<bool> done_{false};
};

}  // namespace volmar::debugger
