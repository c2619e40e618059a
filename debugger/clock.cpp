/*
 * Implements the monotonic clock: readings come from the standard steady clock, sleeps wait until
 * an absolute deadline, and Yield hands the processor to another thread once.
 */
#include "clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace volmar::debugger {

std::int64_t SteadyClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An absolute deadline on the monotonic clock, resumed after a signal.
void SteadyClock::SleepMs(int ms) {
  if (ms <= 0) return;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
  // Nanoseconds carry into seconds: 700 ms from a reading at 500,000,000 ns gives 1,200,000,000,
  // which becomes one more second and 200,000,000 ns.
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void SteadyClock::Yield() { std::this_thread::yield(); }

}  // namespace volmar::debugger
