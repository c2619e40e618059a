// The fuzzers' seeds and every input they once found: WAV files through
// the conversion with both encodings, images through their reader.  Under
// the sanitizers a read past a buffer or the file fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "update_image.h"
#include "wav_conversion.h"

namespace voltools::test {
namespace {

std::vector<std::filesystem::path> Inputs(const char* kind) {
  const auto folder = std::filesystem::path(KIT_SOURCE_DIR) / "tests" / "tools" / "fuzz_regressions" / kind;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Counts what it is given; the output area fills, so the overflow
// question is asked too.
class CountingSink : public WavSink {
 public:
  void AppendOutputLine(const std::string& line) override { length_ += line.size() + 1; }
  std::size_t OutputTextLength() const override { return length_; }
  bool ContinueInAnotherArea() override { return (length_ = 0) == 0; }
  void AddResultLine(const std::string&) override { ++results; }
  int results = 0;

 private:
  std::size_t length_ = 0;
};

TEST(ToolFuzzRegressions, EveryKeptWavFileIsReadToItsEnd) {
  const auto inputs = Inputs("wav");
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    for (WavEncoding encoding : {WavEncoding::Rll7, WavEncoding::Delta10}) {
      CountingSink sink;
      WavOptions options;
      options.path = input.string();
      options.encoding = encoding;
      const WavResult result = ConvertWavFile(options, sink);
      EXPECT_NE(result.outcome, WavOutcome::CannotOpen);
    }
  }
}

TEST(ToolFuzzRegressions, EveryKeptImageIsReadToItsEnd) {
  const auto inputs = Inputs("image");
  ASSERT_FALSE(inputs.empty());
  auto table = std::make_unique<ImageWordTable>();
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    ImageProperties shown;
    ReadUpdateImage(input.string(), shown, *table);
    EXPECT_LE(table->count, kImageWordMax);
    EXPECT_LE(shown.information.size(), static_cast<std::size_t>(kImageCommentLines));
  }
}

}  // namespace
}  // namespace voltools::test
