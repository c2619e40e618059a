// The protocol engine: what the link thread does with each byte from the
// module, by EngineState -- answers to the module's QUERY, the steps with
// their status reads, break points and watch reads, value reads and
// writes, the task switch, and the hand-over to the transfers and the
// console.  One table says, for each state that waits for a QUERY, what
// a QUERY starts and how an illegal byte is reported.
#pragma once

#include <atomic>
#include <cstdint>

#include "console_channel.h"
#include "debug_lists.h"
#include "engine_control.h"
#include "engine_parts.h"
#include "link.h"
#include "transfers.h"
#include "watch_window.h"

namespace volmar::debugger {

class ProtocolEngine {
 public:
  struct Parts {
    Link& link;
    EngineControl& control;
    SessionListener& events;
    ConsoleChannel& console;
    Transfers& transfers;
    const ImageHolder& images;
    const DebugLists& lists;
    WatchWindow& watchWindow;
    const LinkSetup& setup;
  };
  explicit ProtocolEngine(const Parts& parts) : p_(parts) {}

  // The link thread's body: returns when EngineState is STOP or
  // `terminate` is set.
  void Run(const std::atomic<bool>& terminate);
  // One round of that body: one byte read (up to the port's time-out) and,
  // when it is not 0, taken up.  False when no byte came.
  bool PumpOnce();
  // A byte taken up: what the engine does with it, by EngineState.
  void TakeUp(std::uint8_t byte);

  // PC, TR, SP and MP read through the link (retried after a resync for
  // up to 8 s), then told to the listeners.
  void StatusRead();
  const StatusRegisters& Status() const { return registers_; }
  ValueRequest& Values() { return values_; }
  // Pass: the stack pointer the step must come back to.
  void SavePassLevel() { savedSP_.store(registers_.sp.load()); }
  void SetSilentMonitor(bool silent) { silentMonitor_.store(silent); }
  // Steps made (a step that got as far as its status read), from 1.
  std::int64_t Steps() const { return steps_.load(); }

 private:
  struct QueryRule;
  static const QueryRule* RuleOf(EngineState state);

  void HandleByte(std::uint8_t byte, EngineState state);
  // The QUERY of each waiting state.
  void ContinueQuery();
  void ResetQuery();
  void ExecuteQuery();
  void ErrorQuery();
  void ConnectQuery();
  void VerifyEndQuery();
  void TraceQuery();
  void ExamineQuery();
  void ChangeQuery();
  void SwitchQuery();
  void ReviewQuery();

  void MonitorStep(EngineState mode);
  std::uint32_t Gather(RegisterFormat format, int location, int bytes);
  // False when TR was negative and nothing was read.
  bool ReadWatchValues(const ProgramImage& image);
  void LogStatusLine(const ProgramImage& image, EngineState mode, std::int32_t position);
  // Tells where the engine stopped (after a status read).
  void AnnounceStop();
  void ReadValue();
  void WriteValue();
  void TaskSwitch();

  Parts p_;
  StatusRegisters registers_;
  ValueRequest values_;
  std::atomic<int> savedSP_{-1};
  std::atomic<bool> silentMonitor_{false};
  std::atomic<std::int64_t> steps_{0};
};

}  // namespace volmar::debugger
