// A virtual module in the host's own process, reached without a terminal:
// the host's bytes go straight into the module's protocol, the module's
// bytes wait in a queue for the host to read them.  The module runs on
// the reading thread: a read that finds nothing lets the module work (its
// program, its QUERYs) until it has a byte to send or the read's deadline
// passes, on the real clock.  No line speed is spent unless a pace is set,
// then the module's bytes leave as on a line of that speed.
//
// Thread-safe: one thread reads and writes (the debugger's link thread);
// others may purge, pace and pulse the reset line meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "module_link.h"
#include "run_history.h"
#include "token_machine.h"

namespace volsim {

class InProcessModule {
 public:
  using FaultHandler = std::function<void(const std::string& fault, int address)>;

  explicit InProcessModule(volmar::RegisterFormat format = volmar::kLibraryRegisterFormat);
  InProcessModule(const InProcessModule&) = delete;
  InProcessModule& operator=(const InProcessModule&) = delete;

  // Told, on the thread that ran the module, of each program fault, and
  // of the program's end (MAIN returned).
  void SetFaultHandler(FaultHandler handler);
  void SetEndHandler(std::function<void()> handler);
  // Bytes leave at this line speed (10 bit times a byte), and the module
  // repeats its QUERY as its firmware does (LinkTiming's periods); 0: bytes
  // leave at once, a CMD_CONTINUE is answered by the next read's QUERY
  // (a step's console output goes on without a wait) unless it answers a
  // QUERY that followed another CMD_CONTINUE (the host is idle, and would
  // keep a core busy answering), and a waiting module repeats its QUERY
  // every kUnpacedQueryMs, so that a host never waits long for one.
  static constexpr int kUnpacedQueryMs = 5;
  void SetPace(int baud);
  int Pace() const;

  // The host's byte: the module's answer (its echo first) queued.
  void Write(std::uint8_t byte);
  // The next byte of the module, waiting up to `timeoutMs` while the
  // module runs; -1 when none came.
  int Read(int timeoutMs);
  // Discards what the module sent and the host did not read.
  void Purge();
  // The reset line: held low, the module is deaf and silent; raised, it
  // starts again as after power-on.
  void HoldReset();
  void ReleaseReset();

  // The machine, for a caller that looks at it between reads.
  TokenMachine& Machine() { return machine_; }

  // ---- the run's history (outside the serial line) --------------------------------
  RunHistory::Info HistoryStatus() const;
  void SetHistoryCap(std::size_t bytes);
  // Goes back as `back` says, or to `point` (back not set); the module then
  // stands at command level there (it says QUERY).  -1 when the history
  // holds no such point.
  long Travel(const RunHistory::Back* back, long point, const RunHistory::Landmarks& landmarks);
  // The console requests from the history's start up to where the machine stands.
  std::vector<RunHistory::ConsoleRecord> Console() const;

 private:
  std::int64_t NowUs() const;
  // The module's bytes into the pacer; a fault told of.  Called with the
  // lock held; returns the fault to tell once it is released.
  void Send(const Bytes& bytes);
  void TakeFault(std::string& text, int& address);
  // Whether the program has ended since the last look (with the lock held).
  bool TakeEnd();

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  LinkTiming pacedTiming_;  // the firmware's periods, for a paced line
  TokenMachine machine_;
  RunHistory history_;
  ModuleLink link_;
  mutable std::mutex mutex_;             // guards everything below and the three above
  std::condition_variable changed_;      // a write, a purge or the reset line
  LinePacer pacer_;                      // the module's bytes on their way to the host
  std::deque<std::uint8_t> ready_;       // bytes that have arrived and wait for a read
  bool held_ = false;                    // the reset line is low
  FaultHandler onFault_;
  std::function<void()> onEnded_;
  bool endTold_ = false;                 // the machine halted and that was told
};

}  // namespace volsim
