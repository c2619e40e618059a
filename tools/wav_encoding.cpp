/*
 * Encoders and decoders for the two sample encodings. Each encoder keeps the last value it wrote
 * and a repeat count, so a run of equal values becomes one count value. CloseRun writes that count
 * before a different value and at Finish. The decoders replay a value stream back into samples,
 * starting from the same state the encoders start from.
 */
#include "wav_encoding.h"

namespace voltools {

namespace {
constexpr int kRll7SampleBase = 128;  // 128 + v: the 7-bit sample v
constexpr int kRll7RunMax = 129;      // written as 0
constexpr int kRll7NoSample = 255;    // P before the first sample

// The step from `from` to `to` on the 10-bit circle, -512..511.
int Step10(int from, int to) { return ((to - from + 512) & kSampleMask10) - 512; }
}  // namespace

// ---- 7-bit run-length encoding ----

void Rll7Encoder::CloseRun() {
  // A single repeat cannot be written as a count, because 1 - 1 = 0 means 129. It is written as
  // the sample again: the samples 100, 100 (v 50) give 178, 178.
  if (repeats_ == 1) {
    write_(previous_ + kRll7SampleBase);
  } else if (repeats_ >= 2 && repeats_ < kRll7RunMax) {
    // Repeats 2..128 become the values 1..127; for example, 5 repeats give 4.
    write_(repeats_ - 1);
  } else if (repeats_ == kRll7RunMax) {
    write_(0);
  }
  // With 0 repeats nothing is written.
  repeats_ = 0;
}

void Rll7Encoder::Add(std::uint8_t sample8) {
  // v is 0..127. previous_ starts at 255, so the first sample never counts as a repeat.
  const int v = sample8 >> 1;
  if (v == previous_) {
    // A full run of 129 is written as 0, and the sample starts again as a literal. For 131 equal
    // samples this gives literal, 0, literal, which decodes to 1 + 129 + 1 = 131.
    if (repeats_ == kRll7RunMax) {
      write_(0);
      repeats_ = 0;
      write_(v + kRll7SampleBase);
    } else {
      ++repeats_;
    }
    return;
  }
  CloseRun();
  write_(v + kRll7SampleBase);
  previous_ = v;
}

bool DecodeRll7(const std::vector<std::uint8_t>& values, std::vector<std::uint8_t>& samples7) {
  int previous = -1;
  for (const std::uint8_t value : values) {
    if (value >= kRll7SampleBase) {
      previous = value - kRll7SampleBase;
      samples7.push_back(static_cast<std::uint8_t>(previous));
      continue;
    }
    if (previous < 0) return false;
    // 0 replays 129 times and 1..127 replay value + 1 times; with no earlier literal, a count
    // returns false.
    const int repeats = value == 0 ? kRll7RunMax : value + 1;
    samples7.insert(samples7.end(), repeats, static_cast<std::uint8_t>(previous));
  }
  return true;
}

// ---- 10-bit delta encoding ----

void Delta10Encoder::CloseRun() {
  if (repeats_ == 1) {
    write_(previous_);  // the code once more is as short as a count
  } else if (repeats_ >= 2 && repeats_ <= kRepeatMaxShort) {
    write_(kRepeatBase + repeats_);
  } else if (repeats_ == kRunLimit) {
    write_(kRepeat16);
  }
  repeats_ = 0;
}

void Delta10Encoder::Add(std::uint16_t word) {
  const int sample = TenBitValue(word);
  // Wraps around the 10-bit circle: from 1000 to 10 the step is +34, and the decoder's (1000 + 34)
  // & 1023 gives 10 again.
  const int step = Step10(reference_, sample);
  // Updated before the branch, because both the absolute and the delta path leave the player at
  // this sample.
  reference_ = sample;
  if (step < -kDeltaBias || step > kDeltaCodeMax - kDeltaBias) {
    // No delta code reaches it: the sample itself, and no run goes on.
    CloseRun();
    write_(kAbsoluteSample);
    write_(sample >> 8);
    write_(sample & 0xFF);
    // With no run in progress, the next delta code is written as a literal; the decoder likewise
    // rejects a repeat right after an absolute sample.
    previous_ = -1;
    return;
  }
  const int code = step + kDeltaBias;
  // A repeat replays the step, not the sample, so a steady ramp as well as a flat stretch forms a
  // run.
  if (code == previous_) {
    if (repeats_ == kRunLimit) {
      write_(kRepeat16);
      repeats_ = 0;
      write_(code);
    } else {
      ++repeats_;
    }
    return;
  }
  CloseRun();
  write_(code);
  previous_ = code;
}

bool DecodeDelta10(const std::vector<std::uint8_t>& values, std::vector<std::uint16_t>& samples10) {
  // Starts at 0, the same reference as the encoder.
  int reference = 0;
  int code = -1;
  auto play = [&](int times) {
    for (int i = 0; i < times; ++i) {
      reference = (reference + code - kDeltaBias) & kSampleMask10;
      samples10.push_back(static_cast<std::uint16_t>(reference));
    }
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int value = values[i];
    if (value <= kDeltaCodeMax) {
      code = value;
      play(1);
    } else if (value == kAbsoluteSample) {
      // Both bytes must be present, and the high byte must be 0..3.
      if (i + 2 >= values.size() || values[i + 1] > (kSampleMask10 >> 8)) return false;
      reference = values[i + 1] << 8 | values[i + 2];
      samples10.push_back(static_cast<std::uint16_t>(reference));
      code = -1;
      i += 2;
    } else {
      if (code < 0) return false;
      play(value == kRepeat16 ? kRunLimit : value - kRepeatBase);
    }
  }
  return true;
}

}  // namespace voltools
