#include "run_history.h"

#include <algorithm>

namespace volsim {

RunHistory::RunHistory(TokenMachine& machine, std::size_t capBytes, long interval)
    : m_(machine), cap_(capBytes), interval_(interval > 0 ? interval : kDefaultInterval) {}

// ---- the machine, recorded -------------------------------------------------------------

void RunHistory::Reset() {
  m_.Reset();
  Begin();
}

void RunHistory::WriteToken(std::uint16_t address, std::uint8_t value) {
  m_.WriteToken(address, value);
  restartDue_ = true;  // a download: the run begins anew
}

void RunHistory::WriteAsmWord(int index, std::uint16_t word) {
  m_.WriteAsmWord(index, word);
  restartDue_ = true;
}

void RunHistory::WriteRegister(std::uint8_t address, std::uint8_t value) {
  m_.WriteRegister(address, value);
  Note(Kind::WriteRegister, address, value);
}

MachineState RunHistory::Step() {
  if (restartDue_) Begin();
  m_.Step();
  SnapshotWhenDue();
  SupplyFromTheLog();
  return m_.State();
}

MachineState RunHistory::Run(long maxTokens) {
  if (restartDue_) Begin();
  if (m_.State() == MachineState::Stopped) m_.StartRunning();
  long left = maxTokens;
  while (left > 0 && m_.State() == MachineState::Running) {
    // Up to the next snapshot at most, so that snapshots come every interval.
    const long now = m_.TokensExecuted();
    long chunk = left;
    if (now >= present_) chunk = std::min(chunk, std::max(1L, marks_.back().point + interval_ - now));
    m_.Run(chunk);
    left -= std::max(1L, m_.TokensExecuted() - now);
    SnapshotWhenDue();
    SupplyFromTheLog();
  }
  return m_.State();
}

std::uint8_t RunHistory::FetchConsoleByte() {
  const std::uint8_t code = m_.Console().code;
  const bool first = m_.Console().fetched == 0;
  const std::uint8_t b = m_.FetchConsoleByte();
  const std::size_t before = events_.size();
  Note(Kind::Fetch);
  if (events_.size() > before)
    output_.push_back({m_.TokensExecuted(), eventBase_ + events_.size() - 1, code, first, false, b});
  return b;
}

void RunHistory::FinishConsoleRequest() {
  m_.FinishConsoleRequest();
  Note(Kind::Finish);
}

void RunHistory::SupplyConsoleByte(std::uint8_t byte) {
  const std::uint8_t code = m_.Console().code;
  const bool first = m_.Console().received == 0;
  m_.SupplyConsoleByte(byte);
  const std::size_t before = events_.size();
  Note(Kind::Supply, 0, byte);
  if (events_.size() > before)
    output_.push_back({m_.TokensExecuted(), eventBase_ + events_.size() - 1, code, first, true, byte});
}

// ---- the log ---------------------------------------------------------------------------

void RunHistory::Begin() {
  restartDue_ = false;
  marks_.clear();
  eventBase_ += events_.size();
  events_.clear();
  output_.clear();
  cursor_ = 0;
  timelines_ = 1;
  present_ = m_.TokensExecuted();
  auto snapshot = m_.TakeSnapshot();
  bytes_ = TokenMachine::SnapshotBytes(*snapshot, nullptr);
  marks_.push_back({snapshot, present_, 0, bytes_});
}

void RunHistory::Note(Kind kind, std::uint8_t address, std::uint8_t value) {
  if (replaying_ || restartDue_) return;
  const long now = m_.TokensExecuted();
  if (cursor_ < events_.size()) {
    const Event& e = events_[cursor_];
    if (e.point == now && e.kind == kind && e.address == address && e.value == value) {
      ++cursor_;  // as it was: forward through the past
      return;
    }
    NewTimeline();
  }
  events_.push_back({now, kind, address, value});
  cursor_ = events_.size();
  present_ = std::max(present_, now);
  Trim();
}

void RunHistory::NewTimeline() {
  const long now = m_.TokensExecuted();
  // The log, the output and the snapshots after this point go.
  const std::uint64_t firstDropped = eventBase_ + cursor_;
  while (!output_.empty() && output_.back().event >= firstDropped) output_.pop_back();
  events_.resize(cursor_);
  while (marks_.size() > 1 && marks_.back().point > now) {
    bytes_ -= marks_.back().bytes;
    marks_.pop_back();
  }
  present_ = now;
  ++timelines_;
}

void RunHistory::SnapshotWhenDue() {
  if (replaying_) return;
  const long now = m_.TokensExecuted();
  if (now > present_) present_ = now;
  if (now < present_ || cursor_ != events_.size()) return;  // in the past: the snapshots are there
  if (now - marks_.back().point < interval_) return;
  auto snapshot = m_.TakeSnapshot(marks_.back().snapshot);
  const std::size_t own = TokenMachine::SnapshotBytes(*snapshot, marks_.back().snapshot.get());
  marks_.push_back({snapshot, now, events_.size(), own});
  bytes_ += own;
  Trim();
}

// Within the cap, the oldest history goes first (one snapshot is always
// kept: the history's start).
void RunHistory::Trim() {
  auto total = [&] { return bytes_ + events_.size() * sizeof(Event) + output_.size() * sizeof(OutputByte); };
  while (total() > cap_ && marks_.size() > 1) {
    bytes_ -= marks_[0].bytes + marks_[1].bytes;
    marks_.erase(marks_.begin());
    // The new first holds its shared memory on its own now.
    marks_[0].bytes = TokenMachine::SnapshotBytes(*marks_[0].snapshot, nullptr);
    bytes_ += marks_[0].bytes;
    // The events before it cannot be replayed any more.
    const std::size_t drop = marks_[0].event;
    events_.erase(events_.begin(), events_.begin() + static_cast<long>(drop));
    eventBase_ += drop;
    for (Mark& m : marks_) m.event -= drop;
    cursor_ -= std::min(cursor_, drop);
  }
}

void RunHistory::SupplyFromTheLog() {
  if (replaying_) return;
  const long now = m_.TokensExecuted();
  while (m_.State() == MachineState::ConsoleInput && cursor_ < events_.size() && events_[cursor_].point == now &&
         events_[cursor_].kind == Kind::Supply) {
    m_.SupplyConsoleByte(events_[cursor_].value);
    ++cursor_;
  }
}

std::size_t RunHistory::MarkAtOrBefore(long point) const {
  std::size_t k = 0;
  for (std::size_t i = 0; i < marks_.size(); ++i)
    if (marks_[i].point <= point) k = i;
  return k;
}

template <class At>
void RunHistory::Replay(long from, const Position& to, At at) {
  const Mark& mark = marks_[MarkAtOrBefore(from)];
  m_.Restore(*mark.snapshot);
  cursor_ = mark.event;
  replaying_ = true;
  bool go = true;
  while (go) {
    const long p = m_.TokensExecuted();
    while (go && cursor_ < events_.size() && events_[cursor_].point == p) {
      if (p == to.point && eventBase_ + cursor_ >= to.event) {
        go = false;
        break;
      }
      const Event& e = events_[cursor_++];
      switch (e.kind) {
        case Kind::Fetch: m_.FetchConsoleByte(); break;
        case Kind::Finish: m_.FinishConsoleRequest(); break;
        case Kind::Supply: m_.SupplyConsoleByte(e.value); break;
        case Kind::WriteRegister: m_.WriteRegister(e.address, e.value); break;
        case Kind::Rest:
          if (p >= from) go = at(Position{p, eventBase_ + cursor_}, true);
          break;
      }
    }
    if (!go) break;
    if (p >= from && !at(Position{p, eventBase_ + cursor_}, false)) break;
    if (p >= to.point) break;
    const MachineState s = m_.State();
    if (s != MachineState::Stopped && s != MachineState::Running) break;  // the run went no further
    m_.Step();
  }
  replaying_ = false;
}

// ---- going back ------------------------------------------------------------------------

RunHistory::Info RunHistory::Status() const {
  Info i;
  i.now = m_.TokensExecuted();
  i.present = std::max(present_, i.now);
  i.oldest = marks_.empty() ? i.now : marks_.front().point;
  i.bytes = bytes_ + events_.size() * sizeof(Event) + output_.size() * sizeof(OutputByte);
  i.capBytes = cap_;
  i.timelines = timelines_;
  return i;
}

void RunHistory::SetCap(std::size_t bytes) {
  cap_ = bytes;
  Trim();
}

RunHistory::Position RunHistory::Find(Back back, const Landmarks& marks) {
  const long now = m_.TokensExecuted();
  const Position here{now, eventBase_ + cursor_};
  if (restartDue_ || marks_.empty() || now < marks_.front().point) return Position{};
  // Where the machine stands, to come back to.
  const auto snapshot = m_.TakeSnapshot(marks_.back().snapshot);
  const std::size_t cursor = cursor_;
  const StatusRegisters status = m_.Status();
  auto watchedValues = [&] {
    std::vector<std::uint32_t> v;
    for (const Watched& w : marks.watched) {
      std::uint32_t x = 0;
      for (int i = 0; i < w.bytes; ++i) x |= static_cast<std::uint32_t>(m_.ReadLocation(w.location + i)) << (8 * i);
      v.push_back(x);
    }
    return v;
  };
  auto before = [&](const Position& a) { return a.point < here.point || (a.point == here.point && a.event < here.event); };

  Position found;
  // Interval by interval, the latest first.  The candidates are where a
  // step of the host ended (a debugger stood there) at a line start, and
  // in a free run (no step's end at a point) the points at a line start.
  // A watched value that changed between two intervals shows as the later
  // one's first values against the earlier one's last.
  long end = now;
  std::vector<std::uint32_t> laterFirst = back == Back::Stop ? watchedValues() : std::vector<std::uint32_t>();
  for (std::size_t k = MarkAtOrBefore(now);; --k) {
    const long from = marks_[k].point;
    Position lastLine;  // the latest candidate seen so far in this interval
    std::vector<std::uint32_t> first, previous;
    long restAt = -1;  // the point of the latest step's end seen
    Replay(from, here, [&](const Position& at, bool rest) {
      if (!before(at) || at.point >= end + (end == now ? 1 : 0)) return false;
      if (rest) restAt = at.point;
      const bool candidate = rest || restAt != at.point;
      const StatusRegisters s = m_.Status();
      const bool atLine = candidate && s.pc < marks.lineStart.size() && marks.lineStart[s.pc];
      switch (back) {
        case Back::Statement:
          if (atLine) found = at;
          break;
        case Back::OverCall:
          if (atLine && s.sp >= status.sp) found = at;
          break;
        case Back::Stop: {
          if (atLine && s.pc < marks.breakAt.size() && marks.breakAt[s.pc]) found = at;
          if (!rest) {
            std::vector<std::uint32_t> values = watchedValues();
            // Token `at.point` changed it: the statement it belongs to
            // began at the latest line start before.
            if (!previous.empty() && values != previous && lastLine.point >= 0) found = lastLine;
            if (first.empty()) first = values;
            previous = std::move(values);
          }
          break;
        }
      }
      if (atLine) lastLine = at;
      return true;
    });
    // A change made by the first token after this interval is later than
    // anything in it.
    if (back == Back::Stop && !marks.watched.empty() && !previous.empty() && previous != laterFirst &&
        lastLine.point >= 0)
      found = lastLine;
    if (found.point >= 0 || k == 0) break;
    laterFirst = first;
    end = from;
  }
  if (found.point < 0 && back == Back::Stop && marks_.front().point < now)
    found = Position{marks_.front().point, eventBase_ + marks_.front().event};  // the start of the history
  m_.Restore(*snapshot);
  cursor_ = cursor;
  return found;
}

bool RunHistory::GoTo(const Position& position) {
  if (restartDue_ || marks_.empty() || position.point < marks_.front().point ||
      position.point > std::max(present_, m_.TokensExecuted()))
    return false;
  Replay(position.point, position, [](const Position&, bool) { return true; });
  if (m_.TokensExecuted() != position.point) return false;
  m_.Stop();
  return true;
}

bool RunHistory::GoTo(long point) { return GoTo(Position{point, ~std::uint64_t{0}}); }

std::vector<RunHistory::ConsoleRecord> RunHistory::ConsoleHere() const {
  std::vector<ConsoleRecord> records;
  const Position here = Here();
  for (const OutputByte& b : output_) {
    if (b.point > here.point || (b.point == here.point && b.event >= here.event)) break;
    if (b.first || records.empty()) records.push_back({b.code, b.input, {}});
    records.back().bytes.push_back(b.byte);
  }
  return records;
}

std::string RunHistory::OutputHere() const {
  std::string text;
  for (const ConsoleRecord& r : ConsoleHere())
    if (!r.input) text.append(r.bytes.begin(), r.bytes.end());
  return text;
}

}  // namespace volsim
