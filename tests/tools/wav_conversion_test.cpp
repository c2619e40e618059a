// The WAV-to-Kestrel conversion on WAV files built byte by byte: the text
// it writes, the messages of the reading, the capacity question, and the
// chunk sizes a file may lie about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools_test_support.h"
#include "wav_conversion.h"
#include "wav_encoding.h"

namespace voltools::test {
namespace {

// Pairs what ConvertWavFile returns with every line it handed the sink: the text in output and the
// messages in results.
struct Converted {
  WavResult result;
  RecordingWavSink sink;
};

// The scratch folder and the file in it live only for the length of this call, which is long
// enough because the conversion has finished by the time the call returns. The names SND and
// SNDSIZE are the ones the expected INIT, ALLOC and ;DEF lines use.
Converted Convert(const std::string& bytes, WavEncoding encoding = WavEncoding::Delta10) {
  ScratchDir dir;
  Converted c;
  WavOptions options;
  options.path = dir.Write("sound.wav", bytes);
  options.arrayName = "SND";
  options.sizeName = "SNDSIZE";
  options.encoding = encoding;
  c.result = ConvertWavFile(options, c.sink);
  return c;
}

// Builds the five lines written about the format chunk. The prefix is "; " in the output text and
// empty in the results. Tag 1 and 8000 samples per second are fixed here, so any case whose file
// differs must overwrite a line, as notPcm does with the tag.
std::vector<std::string> FormatLines(const std::string& prefix, unsigned bits, unsigned channels = 1) {
  return {prefix + "Format for input file sound.wav is as follows:", prefix + "Format Tag: 1",
          prefix + "Channels: " + std::to_string(channels), prefix + "Samples per Sec: 8000",
          prefix + "Bits per Sample: " + std::to_string(bits)};
}

// The results box names the file by its full path; the tests compare it by name.
std::vector<std::string> WithFileName(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    // Lines without "/tmp/" are left as they are.
    const std::size_t at = line.find("/tmp/");
    if (at == std::string::npos) continue;
    const std::size_t name = line.find("sound.wav", at);
    // Deletes the folder part of the path, so ".../tmp/x/sound.wav" becomes "sound.wav". If
    // "sound.wav" does not follow, find returns npos, and erase then removes everything from
    // "/tmp/" to the end of the line.
    line.erase(at, name - at);
  }
  return lines;
}

TEST(WavConversion, EightSamplesGiveTheWholeTextOfTheExample) {
  const Converted c = Convert(Wav8({10, 10, 10, 10, 200, 200, 7, 7}));
  EXPECT_EQ(c.result.outcome, WavOutcome::Converted);
  std::vector<std::string> expected = FormatLines("; ", 8);
  // After the five header lines come a " " line, the ALLOC line, another " " line, the single INIT
  // line, and then five closing lines with ;DEF in the middle. Each of the 8-bit samples 10, 200
  // and 7 starts at 128 plus half its value: 10 gives 133, 200 gives 228 and 7 gives 131.
  for (const char* line : {" ", "; ALLOC byte SND[SNDSIZE]", " ", "INIT SND[0] 133 2 228 228 131 131 ", " ", " ",
                           ";DEF SNDSIZE 6", " ", " "})
    expected.push_back(line);
  EXPECT_EQ(WithFileName(c.sink.output), expected);
  std::vector<std::string> results = FormatLines("", 8);
  // The results add the data chunk's size in bytes after the format lines.
  results.push_back("Samples Size: 8");
  EXPECT_EQ(WithFileName(c.sink.results), results);
}

TEST(WavConversion, RunsOfTheSevenBitEncoding) {
  struct Case {
    std::vector<int> samples;
    std::vector<std::uint8_t> values;
  };
  // The first three cases cover runs of 131, 130 and 129 equal samples, which all lie around the
  // longest run a single value can carry. The last case checks that samples which differ only in
  // their lowest bit count as the same sample.
  const Case cases[] = {
      {std::vector<int>(131, 90), {173, 0, 173}},  // 129 repeats are cut by 0, the sample again
      {std::vector<int>(130, 90), {173, 0}},
      {std::vector<int>(129, 90), {173, 127}},
      {{0, 1, 254, 254, 255}, {128, 128, 255, 1}},  // the low bit is dropped: 0,0 then 127,127,127
  };
  for (const Case& t : cases) {
    const Converted c = Convert(Wav8(t.samples), WavEncoding::Rll7);
    EXPECT_EQ(InitValues(c.sink.output), t.values) << t.samples.size() << " samples";
  }
}

TEST(WavConversion, TwentyFiveValuesMakeTwoInitLines) {
  std::vector<int> samples;
  // Because no two neighbours are equal, each sample gives exactly one value. Sample 2i gives
  // 128+i, so sample 40 gives 148 in the second INIT line.
  for (int i = 0; i < 25; ++i) samples.push_back(2 * i);  // every sample differs from the one before
  const Converted c = Convert(Wav8(samples));
  const std::vector<std::string>& out = c.sink.output;
  // The 8 lines come before the first INIT line, then there are 2 INIT lines holding 20 and 5
  // values, then the 5 closing lines. That puts ;DEF at index 8+2+2 = 12.
  ASSERT_EQ(out.size(), 8u + 2 + 5);
  EXPECT_EQ(out[8].rfind("INIT SND[0] 128 129 ", 0), 0u);
  EXPECT_EQ(out[9], "INIT SND[20] 148 149 150 151 152 ");
  EXPECT_EQ(out[12], ";DEF SNDSIZE 25");
  EXPECT_EQ(c.result.valueCount, 25);
}

// `first` followed by `more`.
std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

TEST(WavConversion, ReadingEndsWithItsMessages) {
  struct Case {
    const char* what;
    std::string bytes;
    WavEncoding encoding;
    std::vector<std::string> results;
  };
  // FormatChunk's third argument is the format tag. Here it is 3, so the second line expected in
  // the results must be changed to match.
  std::vector<std::string> notPcm = FormatLines("", 8);
  notPcm[1] = "Format Tag: 3";
  // The RIFF header faults produce only their message. A bit-depth fault comes straight after the
  // format lines. The stereo and not-PCM faults also report Samples Size first, so those two
  // checks come after the data chunk is found. Some expected messages end in "\n" and some do not,
  // and each is compared exactly as written.
  const Case cases[] = {
      {"empty file", "", WavEncoding::Delta10, {"Cannot read primary RIFF chunk\n"}},
      {"short first chunk", "RIFF\x04", WavEncoding::Delta10, {"Cannot read primary RIFF chunk\n"}},
      {"not RIFF", "RIFX" + Le32(4) + "WAVE", WavEncoding::Delta10, {"Primary chunk is not RIFF chunk"}},
      {"no form type", "RIFF" + Le32(4) + "WA", WavEncoding::Delta10, {"RIFF header is not complete\n"}},
      {"not WAVE", "RIFF" + Le32(4) + "AVI ", WavEncoding::Delta10, {"RIFF header is not of WAVE type"}},
      {"16 bits with encoding 0", Wav16({1, 2}), WavEncoding::Rll7,
       Then(FormatLines("", 16), {"Only 8 bit sampling supported"})},
      {"24 bits", Riff(FormatChunk(24) + Chunk("data", "abc")), WavEncoding::Delta10,
       Then(FormatLines("", 24), {"Only 8 bit or 16 bit sampling supported"})},
      {"stereo", Riff(FormatChunk(16, 2) + Chunk("data", Words({1, 2, 3, 4}))), WavEncoding::Delta10,
       Then(FormatLines("", 16, 2), {"Samples Size: 8", "Only Monoaurial (single channel) supported"})},
      {"not PCM", Riff(FormatChunk(8, 1, 3) + Chunk("data", "ab")), WavEncoding::Delta10,
       Then(notPcm, {"Samples Size: 2", "Only PCM encoding supported"})},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const Converted c = Convert(t.bytes, t.encoding);
    EXPECT_EQ(c.result.outcome, WavOutcome::EndedWithMessage);
    EXPECT_TRUE(c.sink.output.empty());
    EXPECT_EQ(WithFileName(c.sink.results), t.results);
  }
}

TEST(WavConversion, FilesWithoutDataEndSilently) {
  // With no format chunk, the data chunk gives no conversion and no message at all.
  const Converted noFormat = Convert(Riff(Chunk("data", "abcd")));
  EXPECT_EQ(noFormat.result.outcome, WavOutcome::NoData);
  EXPECT_TRUE(noFormat.sink.results.empty());
  const Converted noData = Convert(Riff(FormatChunk(8)));
  EXPECT_EQ(noData.result.outcome, WavOutcome::NoData);
  // A format chunk with no data after it still leaves its five format lines in the results, but
  // writes no text.
  EXPECT_EQ(noData.sink.results.size(), 5u);
  EXPECT_TRUE(noData.sink.output.empty());
}

TEST(WavConversion, UnreadableFormatChunkIsSkippedAndTheNextOneRead) {
  // The five-byte "fmt " chunk is too short to read, so it is reported and skipped. The LIST chunk
  // is passed over, and the valid format chunk after it is the one used. The samples 20, 20 then
  // give 138 twice.
  const Converted c = Convert(Riff(Chunk("fmt ", "short") + Chunk("LIST", "INFOx") + FormatChunk(8) +
                                   Chunk("data", Bytes({20, 20}))));
  EXPECT_EQ(c.result.outcome, WavOutcome::Converted);
  ASSERT_FALSE(c.sink.results.empty());
  EXPECT_EQ(c.sink.results[0], "Format chunk is not recognizable\n");
  EXPECT_EQ(InitValues(c.sink.output), (std::vector<std::uint8_t>{138, 138}));
}

TEST(WavConversion, EveryDataChunkIsConvertedFromIndexZero) {
  // The first data chunk has an odd size: its pad byte is not a chunk header.
  const Converted c = Convert(Riff(FormatChunk(8) + Chunk("data", Bytes({10, 12, 14})) + Chunk("note", "xyz") +
                                   Chunk("data", Bytes({100, 100}))));
  EXPECT_EQ(c.result.outcome, WavOutcome::Converted);
  EXPECT_EQ(c.result.dataChunks, 2);
  int headers = 0;
  std::vector<std::string> inits;
  for (const std::string& line : c.sink.output) {
    if (line.rfind("; Format for input file", 0) == 0) ++headers;
    if (line.rfind("INIT", 0) == 0 || line.rfind(";DEF", 0) == 0) inits.push_back(line);
  }
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(inits, (std::vector<std::string>{"INIT SND[0] 133 134 135 ", ";DEF SNDSIZE 3", "INIT SND[0] 178 178 ",
                                             ";DEF SNDSIZE 2"}));
}

TEST(WavConversion, LyingAndTruncatedSizesStopAtTheEndOfTheFile) {
  // A data chunk that claims 4 GB holds five bytes; a chunk before the
  // format claims more than the file.
  const std::string lying = Riff(FormatChunk(8)) + "data" + Le32(0xFFFFFFFFu) + Bytes({2, 2, 2, 80, 80});
  const Converted c = Convert(lying);
  EXPECT_EQ(c.result.outcome, WavOutcome::Converted);
  EXPECT_EQ(InitValues(c.sink.output), (std::vector<std::uint8_t>{129, 1, 168, 168}));
  // The size reported is the one the chunk header claims, even though only five bytes could be
  // converted.
  EXPECT_EQ(c.sink.results.back(), "Samples Size: 4294967295");

  const Converted huge = Convert(Riff("JUNK" + Le32(0xFFFFFFFFu) + "abc"));
  // A chunk claiming 4 GB before any format chunk runs past the end of the file, so the result is
  // NoData rather than a read past the data.
  EXPECT_EQ(huge.result.outcome, WavOutcome::NoData);
  // 16-bit data with an odd byte at the end: the byte is no sample.
  const Converted odd = Convert(Riff(FormatChunk(16) + Chunk("data", Words({64, 128}) + "x")));
  // The words 64 and 128 are both converted. The stray "x" is not half of a third sample and adds
  // no value.
  EXPECT_EQ(InitValues(odd.sink.output), (std::vector<std::uint8_t>{121, 121}));
}

TEST(WavConversion, FileThatCannotBeOpened) {
  RecordingWavSink sink;
  WavOptions options;
  options.path = "/nonexistent/sound.wav";
  EXPECT_EQ(ConvertWavFile(options, sink).outcome, WavOutcome::CannotOpen);
  // A directory counts as a file that cannot be opened, like a missing path.
  options.path = "/tmp";  // a folder
  EXPECT_EQ(ConvertWavFile(options, sink).outcome, WavOutcome::CannotOpen);
  // Both failures leave the sink untouched.
  EXPECT_TRUE(sink.results.empty());
  EXPECT_TRUE(sink.output.empty());
}

TEST(WavConversion, NamesAreCutToThirtyTwoCharacters) {
  ScratchDir dir;
  RecordingWavSink sink;
  WavOptions options;
  options.path = dir.Write("n.wav", Wav8({4}));
  options.arrayName = std::string(40, 'A');
  options.sizeName = std::string(33, 'S');
  ConvertWavFile(options, sink);
  // Index 6 is the ALLOC line, after the five format lines and one " " line. Both names are cut to
  // 32 characters.
  EXPECT_EQ(sink.output[6], "; ALLOC byte " + std::string(32, 'A') + "[" + std::string(32, 'S') + "]");
}

// An output area that is full from the start, answering the overflow
// question as told; "OK" moves on to a second area.
class FullArea : public WavSink {
 public:
  explicit FullArea(bool ok) : ok_(ok) {}
  void AppendOutputLine(const std::string& line) override { areas_[current_].push_back(line); }
  // Area 0 always reports more text than kAreaCapacity holds, so every capacity check made there
  // asks the question. Area 1 reports 0, so once it is in use no further question is asked.
  std::size_t OutputTextLength() const override { return current_ == 0 ? kAreaCapacity + 1 : 0; }
  // Counts each question. Only an answer of true moves the following lines into area 1.
  bool ContinueInAnotherArea() override {
    ++questions;
    if (ok_) current_ = 1;
    return ok_;
  }
  void AddResultLine(const std::string&) override {}
  const std::vector<std::string>& Area(int n) const { return areas_[n]; }
  int questions = 0;

 private:
  bool ok_;
  int current_ = 0;
  std::vector<std::string> areas_[2];
};

TEST(WavConversion, FullAreaAsksAndContinuesInAnotherOrStops) {
  std::vector<int> samples;
  // The 50 distinct samples give 50 values, which is two full INIT lines of 20 and one line of 10.
  for (int i = 0; i < 50; ++i) samples.push_back(2 * i);
  ScratchDir dir;
  WavOptions options;
  options.path = dir.Write("s.wav", Wav8(samples));
  options.arrayName = "A";
  options.sizeName = "N";

  FullArea ok(true);
  ConvertWavFile(options, ok);
  // The question is asked once, after the first INIT line fills. All the lines after it then go to
  // area 1.
  EXPECT_EQ(ok.questions, 1);
  ASSERT_FALSE(ok.Area(1).empty());
  // Area 1 starts with a "Continued" line naming the path, then carries on from index 20. Its ;DEF
  // line gives the total of 50, and two " " lines follow it.
  EXPECT_EQ(ok.Area(1)[0], "; " + options.path + " WAVE to INC Continued");
  EXPECT_EQ(ok.Area(1)[1].rfind("INIT A[20] ", 0), 0u);
  EXPECT_EQ(ok.Area(1)[ok.Area(1).size() - 3], ";DEF N 50");

  FullArea cancel(false);
  const WavResult stopped = ConvertWavFile(options, cancel);
  EXPECT_EQ(cancel.questions, 1);
  EXPECT_EQ(stopped.valueCount, 20);  // ends after the sample that filled the line
  // After a refusal, area 0 holds the 8 opening lines, the one INIT line and the 5 closing lines.
  // So ;DEF is at index 11, and the size it gives is the 20 values written so far.
  EXPECT_EQ(cancel.Area(0).size(), 8u + 1 + 5);
  EXPECT_EQ(cancel.Area(0)[11], ";DEF N 20");
}

}  // namespace
}  // namespace voltools::test
