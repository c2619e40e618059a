// The two sample encodings and their decoders: the 10-bit delta values
// written for known samples, the round trip of 16-bit samples, and real
// recordings made with sox, converted and played back by the decoders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools_test_support.h"
#include "wav_conversion.h"
#include "wav_encoding.h"

namespace voltools::test {
namespace {

// Collects each value the encoder hands its callback, in order. Finish is called after the last
// Add, so the expected lists also include whatever the encoder emits only at the end, such as a
// run still being counted.
std::vector<std::uint8_t> EncodeDelta10(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> values;
  Delta10Encoder encoder([&values](int v) { values.push_back(static_cast<std::uint8_t>(v)); });
  for (std::uint16_t w : words) encoder.Add(w);
  encoder.Finish();
  return values;
}

// Builds the 10-bit reference values that decoding the encoder's output must reproduce, one for
// each word.
std::vector<std::uint16_t> TenBit(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint16_t> samples;
  for (std::uint16_t w : words) samples.push_back(TenBitValue(w));
  return samples;
}

// Words whose 10-bit values are the given samples.
std::vector<std::uint16_t> FromTenBit(const std::vector<int>& samples) {
  std::vector<std::uint16_t> words;
  // For example, sample 5 gives 5<<6 = 320, and OR with 0x2A gives 362. The 0x2A lies in the six
  // low bits, so the encoder must ignore them. The largest sample, 1023, gives 65514, which still
  // fits in 16 bits.
  for (int s : samples) words.push_back(static_cast<std::uint16_t>(s << 6 | 0x2A));  // low bits are dropped
  return words;
}

TEST(Delta10Encoding, WritesCodesRunsAndAbsoluteSamples) {
  struct Case {
    const char* what;
    std::vector<int> samples;
    std::vector<std::uint8_t> values;
  };
  const std::vector<int> nineteenZeros(19, 0);
  // Each case checks the exact values the encoder writes, then decodes those same values and
  // compares the result with the 10-bit values of the words.
  const Case cases[] = {
      {"steps, a run of two, a wrap, a jump", {0, 5, 10, 15, 1000, 500, 500}, {120, 125, 240, 81, 254, 1, 244, 120}},
      {"a single repeat is the code again", {3, 6}, {123, 123}},
      {"a held sample after a step", {3, 3}, {123, 120}},
      {"fifteen repeats", std::vector<int>(16, 0), {120, 253}},
      {"a run of sixteen is cut by 255 and the code", nineteenZeros, {120, 255, 120, 120}},
      {"the widest steps, across the wrap", {119, 1023, 0}, {239, 0, 121}},
      {"one step past them", {120, 1023}, {254, 0, 120, 254, 3, 255}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const std::vector<std::uint16_t> words = FromTenBit(t.samples);
    EXPECT_EQ(EncodeDelta10(words), t.values);
    std::vector<std::uint16_t> decoded;
    EXPECT_TRUE(DecodeDelta10(t.values, decoded));
    EXPECT_EQ(decoded, TenBit(words));
  }
}

TEST(Delta10Encoding, SixteenBitRoundTripIsExact) {
  // The fixed seed makes the 40 trials the same on every run.
  std::mt19937 random(12);
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<std::uint16_t> words;
    int level = static_cast<int>(random() & 0xFFFF);
    // The spread doubles from trial to trial, from 1 at trial 0 up to 8192 at trial 13, and then
    // starts again. Small spreads mostly give held samples, while large ones give jumps.
    const int spread = 1 << (trial % 14);  // from held samples to noise
    for (int i = 0; i < 3000; ++i) {
      // The level moves on about one sample in eight. It may leave the range 0 to 65535, and the
      // cast below wraps it back into 16 bits.
      if (random() % 8 == 0) level += static_cast<int>(random() % (2 * spread + 1)) - spread;
      words.push_back(static_cast<std::uint16_t>(level));
    }
    std::vector<std::uint16_t> decoded;
    ASSERT_TRUE(DecodeDelta10(EncodeDelta10(words), decoded));
    ASSERT_EQ(decoded, TenBit(words)) << "trial " << trial;
  }
}

TEST(Delta10Encoding, DecoderRefusesWhatNoEncoderWrites) {
  std::vector<std::uint16_t> samples;
  // Each list here is one the decoder must refuse by returning false rather than producing
  // samples.
  EXPECT_FALSE(DecodeDelta10({240}, samples));            // a repeat before any code
  EXPECT_FALSE(DecodeDelta10({254, 1, 2, 255}, samples));  // a repeat after an absolute sample
  EXPECT_FALSE(DecodeDelta10({254, 1}, samples));          // an absolute sample cut short
  EXPECT_FALSE(DecodeDelta10({254, 4, 0}, samples));       // past 10 bits
  std::vector<std::uint8_t> samples7;
  EXPECT_FALSE(DecodeRll7({5}, samples7));
}

TEST(Rll7Encoding, RoundTripOfRandomRuns) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> samples;
  // 5000 runs, each of 1 to 300 copies of one random byte. This takes run lengths well past the
  // 129 to 131 boundary cases of the conversion tests.
  for (int i = 0; i < 5000; ++i) samples.insert(samples.end(), random() % 300 + 1, static_cast<std::uint8_t>(random()));
  std::vector<std::uint8_t> values;
  Rll7Encoder encoder([&values](int v) { values.push_back(static_cast<std::uint8_t>(v)); });
  for (std::uint8_t s : samples) encoder.Add(s);
  encoder.Finish();
  std::vector<std::uint8_t> decoded;
  ASSERT_TRUE(DecodeRll7(values, decoded));
  ASSERT_EQ(decoded.size(), samples.size());
  // The seven-bit decoder gives back each sample shifted right by one, so the lowest bit of every
  // byte is lost.
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(decoded[i], samples[i] >> 1) << i;
}

// ---- Recordings made with sox ----

bool HaveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

class SoxRecordings : public ::testing::Test {
 protected:
  struct Converted {
    WavResult result;
    RecordingWavSink sink;
  };
  void SetUp() override {
    // On a machine without sox the tests are skipped. When the CI variable is set they fail
    // instead, so a build server that lacks sox does not pass silently.
    if (!HaveSox()) {
      if (std::getenv("CI") != nullptr) FAIL() << "sox is not installed (make deps installs it)";
      GTEST_SKIP() << "sox is not installed";
    }
  }
  // Runs sox with `arguments` in the scratch folder.
  void Sox(const std::string& arguments) {
    // Standard error is merged into standard output. A failing ASSERT here returns only from this
    // helper, so the calling test goes on.
    const std::string command = "cd '" + dir.Path("") + "' && sox " + arguments + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  Converted Convert(const std::string& name, WavEncoding encoding) {
    Converted c;
    WavOptions options;
    // The path is that of a file sox has already written into the scratch folder.
    options.path = dir.Path(name);
    options.arrayName = "VOICE";
    options.sizeName = "VOICE_SIZE";
    options.encoding = encoding;
    c.result = ConvertWavFile(options, c.sink);
    return c;
  }
  ScratchDir dir;
};

// A recording with a spoken-like envelope: a chirp under a tremolo, with
// silence at both ends, as sox makes it; its raw samples as sox writes them.
constexpr const char* kRecording = "synth 0.4 sine 200-1200 tremolo 7 60 pad 0.05 0.05";

TEST_F(SoxRecordings, EightBitRecordingPlaysBackItsSevenBitSamples) {
  Sox(std::string("-n -r 8000 -b 8 -c 1 -e unsigned-integer voice8.wav ") + kRecording);
  Sox("voice8.wav -t raw voice8.raw");
  // For 8-bit input, both encoding options must give values that DecodeRll7 accepts. Each decoded
  // sample must match the raw byte sox wrote, shifted right by one.
  for (WavEncoding encoding : {WavEncoding::Rll7, WavEncoding::Delta10}) {
    const Converted c = Convert("voice8.wav", encoding);
    ASSERT_EQ(c.result.outcome, WavOutcome::Converted);
    std::vector<std::uint8_t> samples7;
    ASSERT_TRUE(DecodeRll7(InitValues(c.sink.output), samples7));
    const std::string raw = dir.Read("voice8.raw");
    ASSERT_EQ(samples7.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(samples7[i], static_cast<std::uint8_t>(raw[i]) >> 1) << i;
    EXPECT_LT(c.result.valueCount, static_cast<long>(raw.size()));  // the silence is run-length coded
  }
}

TEST_F(SoxRecordings, SixteenBitRecordingPlaysBackItsTenBitSamples) {
  Sox(std::string("-n -r 8000 -b 16 -c 1 voice16.wav ") + kRecording);
  Sox("voice16.wav -t raw voice16.raw");
  const Converted c = Convert("voice16.wav", WavEncoding::Delta10);
  ASSERT_EQ(c.result.outcome, WavOutcome::Converted);
  EXPECT_EQ(c.sink.output[4], "; Bits per Sample: 16");
  std::vector<std::uint16_t> samples10;
  ASSERT_TRUE(DecodeDelta10(InitValues(c.sink.output), samples10));
  const std::string raw = dir.Read("voice16.raw");
  // sox writes the raw 16-bit samples as little-endian words, two bytes per sample. They are
  // rebuilt below and compared through TenBitValue.
  ASSERT_EQ(samples10.size() * 2, raw.size());
  for (std::size_t i = 0; i < samples10.size(); ++i) {
    const auto word = static_cast<std::uint16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                                 static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
    ASSERT_EQ(samples10[i], TenBitValue(word)) << i;
  }
}

TEST_F(SoxRecordings, RecordingsTheConversionRefuses) {
  // A stereo file is refused with the single-channel message.
  Sox(std::string("-n -r 8000 -b 16 -c 2 stereo.wav ") + kRecording);
  const Converted stereo = Convert("stereo.wav", WavEncoding::Delta10);
  EXPECT_EQ(stereo.result.outcome, WavOutcome::EndedWithMessage);
  EXPECT_EQ(stereo.sink.results.back(), "Only Monoaurial (single channel) supported");
  Sox(std::string("-n -r 8000 -b 16 -c 1 mono16.wav ") + kRecording);
  // A 16-bit file with the seven-bit encoding is refused before any text is written.
  const Converted rll = Convert("mono16.wav", WavEncoding::Rll7);
  EXPECT_EQ(rll.sink.results.back(), "Only 8 bit sampling supported");
  EXPECT_TRUE(rll.sink.output.empty());
}

}  // namespace
}  // namespace voltools::test
