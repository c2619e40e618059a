// The two sample encodings of the WAV-to-Kestrel conversion, as encoders
// that hand each written value (0..255) to a callback, and their decoders,
// which rebuild the samples a module's player plays.
//
// 7-bit run-length encoding (8-bit samples, both encodings):
//   128..255  a sample: value - 128 (the 8-bit sample shifted right by one)
//   1..127    the previous sample (value + 1) more times
//   0         the previous sample 129 more times
//
// 10-bit delta encoding (16-bit samples, encoding 1); docs/wav-encoding.md
// is the full description:
//   0..239    delta code d: sample = (ref + d - 120) mod 1024, ref = sample
//   240..253  the previous delta code (value - 238) more times (2..15)
//   255       the previous delta code 16 more times
//   254 h l   an absolute sample h * 256 + l (h 0..3), ref = sample; used
//             where the step from ref lies outside -120..+119
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace voltools {

// Receives each value an encoder writes.
using ValueWriter = std::function<void(int value)>;

// 7-bit run-length encoder: one Add per 8-bit sample, Finish at the end of
// the data (closes a pending run).
class Rll7Encoder {
 public:
  explicit Rll7Encoder(ValueWriter write) : write_(std::move(write)) {}
  void Add(std::uint8_t sample8);
  void Finish() { CloseRun(); }

 private:
  void CloseRun();

  ValueWriter write_;
  int previous_ = 255;  // P: last literal 7-bit value written; 255 = none yet
  int repeats_ = 0;     // R: repeats of P read since P was written, 0..129
};

// Values of the 10-bit delta encoding.
inline constexpr int kDeltaBias = 120;        // code of a step of 0
inline constexpr int kDeltaCodeMax = 239;     // codes are 0..239
inline constexpr int kRepeatBase = 238;       // 240..253: 2..15 repeats
inline constexpr int kRepeatMaxShort = 15;    // longest run a repeat value holds
inline constexpr int kAbsoluteSample = 254;   // followed by high and low byte
inline constexpr int kRepeat16 = 255;         // 16 repeats: cuts a run
inline constexpr int kRunLimit = 16;          // a run reaching this is cut
inline constexpr int kSampleMask10 = 0x3FF;   // 10-bit samples, arithmetic mod 1024

// The 10-bit value of a 16-bit sample word: the word taken as an unsigned
// number without its low 6 bits.
inline std::uint16_t TenBitValue(std::uint16_t word) { return static_cast<std::uint16_t>(word >> 6); }

// 10-bit delta encoder: one Add per 16-bit sample word, Finish at the end.
class Delta10Encoder {
 public:
  explicit Delta10Encoder(ValueWriter write) : write_(std::move(write)) {}
  void Add(std::uint16_t word);
  void Finish() { CloseRun(); }

 private:
  void CloseRun();

  ValueWriter write_;
  int reference_ = 0;   // the sample the player holds: 0 at the start
  int previous_ = -1;   // delta code of the run in progress; -1 = none
  int repeats_ = 0;     // repeats of previous_ since it was written, 0..16
};

// Rebuild the samples from written values.  Both return false (with the
// samples rebuilt so far) on a value sequence an encoder never writes: a
// repeat with no sample before it, a truncated absolute sample.
bool DecodeRll7(const std::vector<std::uint8_t>& values, std::vector<std::uint8_t>& samples7);
bool DecodeDelta10(const std::vector<std::uint8_t>& values, std::vector<std::uint16_t>& samples10);

}  // namespace voltools
