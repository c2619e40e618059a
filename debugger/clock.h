// The debugger's sense of time: a monotonic millisecond clock and its
// waits.  The link primitives measure every time-out against it, so tests
// can run them on a simulated clock.
#pragma once

#include <cstdint>

namespace volmar::debugger {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic clock (any origin).
  virtual std::int64_t NowMs() = 0;
  virtual void SleepMs(int ms) = 0;
  // Gives the processor away once.
  virtual void Yield() = 0;
};

// The machine's steady clock.
class SteadyClock final : public Clock {
 public:
  std::int64_t NowMs() override;
  void SleepMs(int ms) override;
  void Yield() override;
};

}  // namespace volmar::debugger
