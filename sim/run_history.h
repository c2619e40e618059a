// The virtual module's recording of its run, to go back in it: the machine
// as the serial protocol drives it (a ModuleMachine over the token
// machine), with a snapshot of the whole machine every `interval` tokens
// and a log of everything that came into it or went out of it between
// tokens -- console bytes fetched and supplied, requests finished, values
// the host wrote -- each with the token count it happened at.  The token
// machine is deterministic: from a snapshot, the same tokens with the same
// inputs at the same counts give the same machine, so any point of the run
// is a snapshot and a replay away.
//
// A point of the run is a token count p: the machine after p tokens.  A
// position is a point and how much of what happened at it had happened:
// the bytes of the requests the p-th token made are fetched at p, and a
// step of the host may end between two of them (each step serves one
// request).  The steps' ends are logged too: they are where a debugger
// stood, and where going back stops.  The history reaches from the oldest snapshot
// kept to the present, the furthest point the run has reached; within a
// memory cap, the oldest snapshots go first.  A reset or a download starts
// it anew.
//
// Going back puts the machine at an earlier point.  Going forward from
// there (the host steps or runs it again) replays: input the program was
// given is given again, without asking the host; output goes to the host
// again.  Until the run passes the present, when it runs live again.  A
// value written by the host in the past starts a new timeline: the
// history after that point is dropped.
//
// Not thread-safe: the module's owner serialises every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module_link.h"
#include "token_machine.h"

namespace volsim {

class RunHistory final : public ModuleMachine {
 public:
  static constexpr std::size_t kDefaultCapBytes = 64u << 20;
  static constexpr long kDefaultInterval = 1L << 18;  // tokens between snapshots

  explicit RunHistory(TokenMachine& machine, std::size_t capBytes = kDefaultCapBytes,
                      long interval = kDefaultInterval);

  // ---- ModuleMachine, recorded -------------------------------------------------
  volmar::RegisterFormat RegisterFormat() const override { return m_.RegisterFormat(); }
  std::uint8_t ReadToken(std::uint16_t a) const override { return m_.ReadToken(a); }
  void WriteToken(std::uint16_t address, std::uint8_t value) override;
  std::uint16_t ReadAsmWord(int i) const override { return m_.ReadAsmWord(i); }
  void WriteAsmWord(int index, std::uint16_t word) override;
  std::uint8_t ReadRegister(std::uint8_t a) const override { return m_.ReadRegister(a); }
  void WriteRegister(std::uint8_t address, std::uint8_t value) override;
  void Reset() override;
  MachineState State() const override { return m_.State(); }
  MachineState Step() override;
  MachineState Run(long maxTokens) override;
  void StartRunning() override { m_.StartRunning(); }
  void Stop() override { m_.Stop(); }
  const ConsoleRequest& Console() const override { return m_.Console(); }
  std::uint8_t FetchConsoleByte() override;
  void FinishConsoleRequest() override;
  void SupplyConsoleByte(std::uint8_t byte) override;
  std::string FaultText() const override { return m_.FaultText(); }
  int FaultAddress() const override { return m_.FaultAddress(); }
  void AtRest() override { Note(Kind::Rest); }

  // ---- the history ------------------------------------------------------------------
  struct Info {
    long now = 0;              // the point the machine stands at
    long present = 0;          // the furthest point reached
    long oldest = 0;           // the earliest point kept
    std::size_t bytes = 0;     // memory the history holds
    std::size_t capBytes = 0;  // and may hold
    int timelines = 1;         // 1 + the changes made in the past since the history began
  };
  Info Status() const;
  void SetCap(std::size_t bytes);

  // What a way back looks for.
  enum class Back {
    Statement,  // the latest line start before now
    OverCall,   // the latest line start before now at the same or an outer call level
    Stop,       // the latest break point or change of a watched value before now (else the oldest point)
  };
  struct Watched {
    int location;  // program location
    int bytes;     // 1, 2 or 4
  };
  struct Landmarks {
    std::vector<bool> lineStart;         // by code address: a source line begins there (65536 entries)
    std::vector<bool> breakAt;           // by code address: a break point
    std::vector<Watched> watched;
  };
  // A position of the run: a point, and the log's events applied at it
  // (by their ids: those before `event`).
  struct Position {
    long point = -1;  // -1: none
    std::uint64_t event = 0;
  };
  // The position a way back leads to from now (point -1 when there is
  // none in the history).  The machine is left where it was.
  Position Find(Back back, const Landmarks& landmarks);
  // Where the machine stands.
  Position Here() const { return Position{m_.TokensExecuted(), eventBase_ + cursor_}; }
  // The machine at `position`, or at `point` after all that happened at it
  // (within the history); false when it is not.
  bool GoTo(const Position& position);
  bool GoTo(long point);
  // The console requests from the start of the history up to where the
  // machine stands, as
  // the host took their bytes: each output request's data and each input
  // request's reply, with its code (a console shows them there).
  struct ConsoleRecord {
    std::uint8_t code;
    bool input;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<ConsoleRecord> ConsoleHere() const;
  // The output requests' data bytes up to where the machine stands, one
  // after the other (a console's text where every request is one
  // character).
  std::string OutputHere() const;

 private:
  enum class Kind : std::uint8_t { Fetch, Finish, Supply, WriteRegister, Rest };
  struct Event {
    long point;
    Kind kind;
    std::uint8_t address;
    std::uint8_t value;
  };
  struct Mark {
    std::shared_ptr<const TokenMachine::Snapshot> snapshot;
    long point;
    std::size_t event;  // the first event after it
    std::size_t bytes;  // what it holds of its own
  };
  struct OutputByte {
    long point;            // where it was fetched or supplied
    std::uint64_t event;   // the id of its event (ids count on over events dropped at the front)
    std::uint8_t code;     // its request's code
    bool first;            // the request's first byte
    bool input;            // supplied (an input request's), else fetched
    std::uint8_t byte;
  };

  // Everything after now is dropped: a change made in the past.
  void NewTimeline();
  // The history begins again at now (a reset, a download).
  void Begin();
  void Note(Kind kind, std::uint8_t address = 0, std::uint8_t value = 0);
  void SnapshotWhenDue();
  void Trim();
  // Replays from the last snapshot at or before `from` up to `to`,
  // calling `at(position, rest, lastOfPoint)` at each step's end (rest)
  // and after everything at each point, from `from` on (the machine as it
  // stands there); `at` returns false to stop.  The machine is left at
  // the last position visited.
  template <class At>
  void Replay(long from, const Position& to, At at);
  // The recorded input at now, given without asking the host (forward
  // through the past).
  void SupplyFromTheLog();
  std::size_t MarkAtOrBefore(long point) const;

  TokenMachine& m_;
  std::size_t cap_;
  long interval_;
  std::vector<Mark> marks_;     // by point, the oldest first
  std::vector<Event> events_;   // by point, in order
  std::vector<OutputByte> output_;
  std::size_t cursor_ = 0;      // the next event of the log (== events_.size() when live)
  std::uint64_t eventBase_ = 0; // the id of events_[0]
  long present_ = 0;
  bool restartDue_ = true;      // a reset or download since: begin at the next token
  bool replaying_ = false;      // the history replays itself: nothing is noted
  int timelines_ = 1;
  std::size_t bytes_ = 0;       // the marks' own bytes
};

}  // namespace volsim
