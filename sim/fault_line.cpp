/*
 * Parses the fault option text and applies the chosen faults to bytes on the line. Every random
 * choice comes from the one seeded generator, so a run with the same seed and the same traffic
 * repeats exactly.
 */
#include "fault_line.h"

#include <cstdlib>
#include <sstream>

namespace volsim {

// Items are split at commas, and each must be key:number, where strtod consumes the whole number
// and it is not negative, e.g. "drop:0.25,seed:7". Empty text parses to no change.
bool ParseFaultOptions(const std::string& text, FaultOptions& options, std::string& error) {
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t colon = item.find(':');
    const std::string key = item.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : item.substr(colon + 1);
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || number < 0) {
      error = "bad fault value in '" + item + "'";
      return false;
    }
    if (key == "drop" || key == "corrupt") {
      if (number > 1) {
        error = key + " takes a chance from 0 to 1";
        return false;
      }
      (key == "drop" ? options.drop : options.corrupt) = number;
    } else if (key == "delay" && number <= 10000) {
      options.delayMs = static_cast<int>(number);
    } else if (key == "silent-after") {
      options.silentAfter = static_cast<long>(number);
    } else if (key == "seed") {
      options.seed = static_cast<unsigned>(number);
    } else {
      error = "unknown fault '" + item + "' (drop:P, corrupt:P, delay:MS, silent-after:N, seed:S)";
      return false;
    }
  }
  return true;
}

bool FaultyLine::Chance(double p) {
  // A zero chance draws nothing, so a disabled fault does not shift the random sequence the other
  // faults see.
  if (p <= 0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p;
}

std::uint8_t FaultyLine::Garble(std::uint8_t byte) {
  // Flips one of the eight bits, chosen at random; e.g. bit 3 turns 0x41 into 0x49.
  return static_cast<std::uint8_t>(byte ^ (1u << std::uniform_int_distribution<int>(0, 7)(random_)));
}

std::uint8_t FaultyLine::Incoming(std::uint8_t byte) { return Chance(o_.corrupt) ? Garble(byte) : byte; }

Bytes FaultyLine::Outgoing(const Bytes& bytes) {
  Bytes out;
  for (std::uint8_t b : bytes) {
    // Every byte offered is counted, dropped ones included; with silentAfter 3, a batch of 5
    // passes at most its first 3 bytes, and later batches pass nothing.
    if (o_.silentAfter >= 0 && sent_ >= o_.silentAfter) break;
    ++sent_;
    if (Chance(o_.drop)) continue;
    out.push_back(Chance(o_.corrupt) ? Garble(b) : b);
  }
  return out;
}

}  // namespace volsim
