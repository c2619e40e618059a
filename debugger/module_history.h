// Going back in the module's run: what a module that records its run (the
// virtual module in this process) offers its host outside the serial
// line.  A module on a serial device has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace volmar::debugger {

// How far the history reaches.  Points are token counts since the
// program's start (the last reset or download).
struct HistoryInfo {
  bool available = false;  // the module records its run
  std::string why;         // why not, when it does not
  long now = 0;            // where the program stands
  long present = 0;        // the furthest it has run
  long oldest = 0;         // the earliest point kept
  std::size_t bytes = 0;   // the memory the history holds
  std::size_t capBytes = 0;
  int timelines = 1;       // 1 + the changes made in the past since the program's start
};

enum class TravelKind {
  StatementBack,  // Step Back: the statement before
  PassBack,       // Pass Back: the statement before at the same or an outer call level
  RunBack,        // Run Back: the last break point or watched value's change (else the oldest point)
  ToPoint,        // Go to Token Count: `point`
};

struct TravelRequest {
  TravelKind kind = TravelKind::StatementBack;
  long point = 0;                     // ToPoint
  std::vector<int> lineStarts;        // code addresses where source lines begin
  std::vector<int> breakAddresses;    // the break points' addresses
  struct Watched {
    int location;  // program location
    int bytes;
  };
  std::vector<Watched> watched;
};

class ModuleHistory {
 public:
  virtual ~ModuleHistory() = default;
  virtual HistoryInfo Info() = 0;
  // Puts the module at the point the request leads to; it stands at
  // command level there and says QUERY.  The point, or -1 with `why` when
  // the history holds none.
  virtual long Travel(const TravelRequest& request, std::string& why) = 0;
  // The program's console requests from its start up to where it stands:
  // each output request's data bytes and each input request's reply bytes,
  // with its code, as they crossed the line.
  struct ConsoleRecord {
    std::uint8_t code;
    bool input;
    std::vector<std::uint8_t> bytes;
  };
  virtual std::vector<ConsoleRecord> Console() = 0;
  virtual void SetCap(std::size_t bytes) = 0;
};

}  // namespace volmar::debugger
