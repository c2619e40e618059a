/*
 * Joins the token machine, its run history and the serial protocol behind one mutex, so together
 * they behave like a module on a line. Write hands a host byte to the protocol and queues the
 * answer in the pacer. Read returns bytes that have already arrived. When none are waiting, it
 * polls the protocol so the program and its QUERYs run on the reading thread, moves due bytes into
 * the ready queue, and sleeps until something is due. Handlers are called only after the lock is
 * released.
 */
#include "in_process_module.h"

#include <algorithm>

namespace volsim {

// Members are built in the header's order, so the history and the link each receive an object that
// is already constructed.
InProcessModule::InProcessModule(volmar::RegisterFormat format) : machine_(format), history_(machine_), link_(history_) {
  SetPace(0);
  Send(link_.Reset(0));  // power-on: the first QUERY
}

std::int64_t InProcessModule::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
}

void InProcessModule::SetFaultHandler(FaultHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  onFault_ = std::move(handler);
}

void InProcessModule::SetEndHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  onEnded_ = std::move(handler);
}

// Reports a halt once: true on the first look after the machine halts, then false until the
// machine has left the halted state and halts again.
bool InProcessModule::TakeEnd() {
  const bool halted = machine_.State() == MachineState::Halted;
  if (!halted) {
    endTold_ = false;
    return false;
  }
  if (endTold_) return false;
  endTold_ = true;
  return true;
}

void InProcessModule::SetPace(int baud) {
  std::lock_guard<std::mutex> lock(mutex_);
  pacer_.SetBaud(baud);
  LinkTiming timing = pacedTiming_;
  // On an unpaced line, the firmware's periods give way to short fixed ones, and a non-idle
  // CMD_CONTINUE makes the next QUERY due at once.
  if (baud <= 0) {
    timing.queryPeriodMs = kUnpacedQueryMs;
    timing.continueQueryMs = 0;
    timing.idleQueryMs = kUnpacedQueryMs;
  }
  link_.SetTiming(timing);
}

int InProcessModule::Pace() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pacer_.Baud();
}

void InProcessModule::Send(const Bytes& bytes) {
  if (!bytes.empty()) pacer_.Push(bytes, NowUs());
}

void InProcessModule::TakeFault(std::string& text, int& address) {
  address = -1;
  text.clear();
  if (!link_.TakeFault(text, address)) text.clear();
}

void InProcessModule::Write(std::uint8_t byte) {
  std::string fault;
  int address = -1;
  FaultHandler tell;
  std::function<void()> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) return;  // a module held in reset hears nothing
    // On a paced line the byte reaches the module one byte time later;
    // its answer queues behind that.
    const std::int64_t now = NowUs();
    const Bytes answer = link_.Receive(byte, now / 1000);
    // The delay is one byte time of 10 bits in microseconds, e.g. 9600 baud gives 1041 µs.
    if (!answer.empty()) pacer_.Push(answer, now + (pacer_.Baud() > 0 ? 10'000'000LL / pacer_.Baud() : 0));
    TakeFault(fault, address);
    // Handlers are copied here and called after the lock is released, so a handler can call back
    // into the module without blocking on the mutex.
    tell = onFault_;
    ended = TakeEnd() ? onEnded_ : nullptr;
  }
  if (!fault.empty() && tell) tell(fault, address);
  if (ended) ended();
}

int InProcessModule::Read(int timeoutMs) {
  const std::int64_t deadlineUs = NowUs() + static_cast<std::int64_t>(timeoutMs) * 1000;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!ready_.empty()) {
      const std::uint8_t b = ready_.front();
      ready_.pop_front();
      return b;
    }
    std::int64_t now = NowUs();
    if (!held_) {
      Send(link_.Poll(now / 1000));
      std::string fault;
      int address = -1;
      TakeFault(fault, address);
      if (!fault.empty() && onFault_) {
        const FaultHandler tell = onFault_;
        // The lock is released around the handler for the same reason as in Write; the loop then
        // looks again at anything that may have changed meanwhile.
        lock.unlock();
        tell(fault, address);
        lock.lock();
      }
      if (TakeEnd() && onEnded_) {
        const std::function<void()> tell = onEnded_;
        lock.unlock();
        tell();
        lock.lock();
      }
    }
    now = NowUs();
    const Bytes due = pacer_.Pop(now);
    ready_.insert(ready_.end(), due.begin(), due.end());
    if (!ready_.empty()) {
      const std::uint8_t b = ready_.front();
      ready_.pop_front();
      return b;
    }
    if (now >= deadlineUs) return -1;
    // Sleep until the module has something to do, a paced byte may leave,
    // a writer or the reset line changes something, or the deadline.
    std::int64_t wakeUs = deadlineUs;
    if (!held_) {
      const std::int64_t runsUs = link_.NextDueMs(now / 1000) * 1000;
      // A running program is due at once, so the loop runs its next slice without waiting.
      if (runsUs <= now) continue;  // the program runs: no sleep
      wakeUs = std::min(wakeUs, runsUs);
    }
    if (pacer_.NextDueUs() >= 0) wakeUs = std::min(wakeUs, pacer_.NextDueUs());
    // Times are microseconds since start_, the same scale that NowUs uses.
    changed_.wait_until(lock, start_ + std::chrono::microseconds(wakeUs));
  }
}

void InProcessModule::Purge() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A fresh pacer of the same speed forgets the bytes in flight and the time at which the line
  // becomes free.
  pacer_ = LinePacer(pacer_.Baud());
  ready_.clear();
}

void InProcessModule::HoldReset() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
    link_.HoldReset();
    pacer_ = LinePacer(pacer_.Baud());
    ready_.clear();
  }
  // Wakes a sleeping Read so that it stops waiting on the link's due time.
  changed_.notify_all();
}

void InProcessModule::ReleaseReset() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_) return;
    held_ = false;
    Send(link_.Reset(NowUs() / 1000));
  }
  changed_.notify_all();
}

}  // namespace volsim

namespace volsim {

RunHistory::Info InProcessModule::HistoryStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_.Status();
}

void InProcessModule::SetHistoryCap(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  history_.SetCap(bytes);
}

long InProcessModule::Travel(const RunHistory::Back* back, long point, const RunHistory::Landmarks& landmarks) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) return -1;
    const RunHistory::Position target =
        back != nullptr ? history_.Find(*back, landmarks) : RunHistory::Position{point, ~std::uint64_t{0}};
    // Returns -1 when the module is held in reset, when the history finds no point, or when it
    // cannot go there. Otherwise the queued bytes are dropped and the module says QUERY at command
    // level.
    if (target.point < 0 || !history_.GoTo(target)) return -1;
    pacer_ = LinePacer(pacer_.Baud());
    ready_.clear();
    Send(link_.AtCommandLevel(NowUs() / 1000));
    point = target.point;
  }
  changed_.notify_all();
  return point;
}

std::vector<RunHistory::ConsoleRecord> InProcessModule::Console() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_.ConsoleHere();
}

}  // namespace volsim
