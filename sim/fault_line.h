// A faulty line between the host and the virtual module, for testing the
// host against what real lines and modules do: bytes the module sends are
// lost or arrive late, bytes in either direction are garbled (one bit
// flipped), and the module may fall silent after a number of bytes.
// Random choices come from a seeded generator, so a run can be repeated.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "module_link.h"

namespace volsim {

struct FaultOptions {
  double drop = 0.0;       // chance that a byte the module sends is lost
  double corrupt = 0.0;    // chance that a byte, either way, has one bit flipped
  int delayMs = 0;         // every byte the module sends leaves this much later
  long silentAfter = -1;   // the module sends nothing after this many bytes (-1: never)
  unsigned seed = 1;

  bool Any() const { return drop > 0 || corrupt > 0 || delayMs > 0 || silentAfter >= 0; }
};

// Parses "drop:P,corrupt:P,delay:MS,silent-after:N,seed:S" (any subset, in
// any order); false with a reason.
bool ParseFaultOptions(const std::string& text, FaultOptions& options, std::string& error);

class FaultyLine {
 public:
  explicit FaultyLine(const FaultOptions& options = {}) : o_(options), random_(options.seed) {}
  const FaultOptions& Options() const { return o_; }
  // A host byte on its way to the module.
  std::uint8_t Incoming(std::uint8_t byte);
  // The module's bytes on their way to the host (some may be lost).
  Bytes Outgoing(const Bytes& bytes);
  int DelayMs() const { return o_.delayMs; }

 private:
  bool Chance(double p);
  std::uint8_t Garble(std::uint8_t byte);
  FaultOptions o_;
  std::mt19937 random_;
  long sent_ = 0;
};

}  // namespace volsim
