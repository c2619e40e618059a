// libFuzzer target for the WAV-to-Kestrel conversion: the input but its
// last byte is a WAV file (so plain WAV files make good seeds); the last
// byte picks the encoding and how the overflow question is answered.  Truncated, oversized and lying chunk
// sizes must never read past the input.  The same bytes, taken as 8-bit
// samples and as 16-bit words, must come back unchanged through each
// encoding and its decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wav_conversion.h"
#include "wav_encoding.h"

namespace {

// An output area that fills up: it counts what it holds and answers the
// overflow question as told.
class FillingSink : public voltools::WavSink {
 public:
  explicit FillingSink(bool continueElsewhere) : continue_(continueElsewhere) {}
  void AppendOutputLine(const std::string& line) override { length_ += line.size() + 1; }
  std::size_t OutputTextLength() const override { return length_; }
  bool ContinueInAnotherArea() override {
    length_ = 0;
    return continue_;
  }
  void AddResultLine(const std::string&) override {}

 private:
  bool continue_;
  std::size_t length_ = 40000;  // near the capacity, so both answers are reached
};

void RoundTrips(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> values;
  auto keep = [&values](int value) {
    if (value < 0 || value > 255) std::abort();
    values.push_back(static_cast<std::uint8_t>(value));
  };
  voltools::Rll7Encoder rll(keep);
  for (std::size_t i = 0; i < size; ++i) rll.Add(data[i]);
  rll.Finish();
  std::vector<std::uint8_t> samples7;
  if (!voltools::DecodeRll7(values, samples7) || samples7.size() != size) std::abort();
  for (std::size_t i = 0; i < size; ++i)
    if (samples7[i] != data[i] >> 1) std::abort();

  values.clear();
  voltools::Delta10Encoder delta(keep);
  for (std::size_t i = 0; i + 1 < size; i += 2) delta.Add(static_cast<std::uint16_t>(data[i] | data[i + 1] << 8));
  delta.Finish();
  std::vector<std::uint16_t> samples10;
  if (!voltools::DecodeDelta10(values, samples10) || samples10.size() != size / 2) std::abort();
  for (std::size_t i = 0; i < samples10.size(); ++i)
    if (samples10[i] != voltools::TenBitValue(static_cast<std::uint16_t>(data[2 * i] | data[2 * i + 1] << 8)))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[--size];
  voltools::WavOptions options;
  options.path = "fuzz.wav";
  options.arrayName = "SOUND";
  options.sizeName = "SOUND_SIZE";
  options.encoding = (choice & 1) ? voltools::WavEncoding::Delta10 : voltools::WavEncoding::Rll7;
  FillingSink sink((choice & 2) != 0);
  voltools::MemoryByteSource source(data, size);
  voltools::ConvertWav(source, options, sink);
  RoundTrips(data, size);
  return 0;
}
