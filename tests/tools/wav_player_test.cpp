// The players of the kit's library (lib/wavplay.inc) on the virtual
// module: the text a conversion writes is included in a program, compiled
// with the kit's compiler, and the samples the program plays are the
// samples of the WAV file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "kestrel/compiler.h"
#include "token_machine.h"
#include "tools_test_support.h"
#include "wav_conversion.h"
#include "wav_encoding.h"

namespace voltools::test {
namespace {

struct QuietSink : kestrel::ReportSink {
  std::string report;
  void AddReportLine(const std::string& text, kestrel::LineKind) override { report += text + "\n"; }
};

// Converts `wav`, includes the text in a program that prints every sample
// its player plays, and returns the samples printed.
std::vector<int> PlayOnVirtualModule(const std::string& wav, const char* player) {
  ScratchDir dir;
  RecordingWavSink sink;
  WavOptions options;
  options.path = dir.Write("sound.wav", wav);
  options.arrayName = "SOUND";
  options.sizeName = "SOUND_SIZE";
  const WavResult converted = ConvertWavFile(options, sink);
  EXPECT_EQ(converted.outcome, WavOutcome::Converted);
  std::string inc;
  for (const std::string& line : sink.output) inc += line + "\n";
  dir.Write("SOUND.INC", inc);
  dir.Write("play.bas", "LIBRARY VOLMAR.LIB\nDEFINE SOUND_SIZE " + std::to_string(converted.valueCount) +
                            "\nALLOCATE BYTE SOUND [ SOUND_SIZE ]\nINCLUDE SOUND.INC\nINCLUDE WAVPLAY.INC\n"
                            "FUNCTION NONE PLAYSAMPLE\nPARAMETER WORD SAMPLE\nBEGIN\n  PRINT ( SAMPLE )\n"
                            "  NEWLINE ( )\nENDFUNCTION\nFUNCTION NONE MAIN\nBEGIN\n  " +
                            player + " ( SOUND SOUND_SIZE )\nENDFUNCTION\n");
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path(""));
  ::setenv("VOLMAR_LIBDIR", KIT_LIBRARY_DIR, 1);
  QuietSink report;
  kestrel::CompileOptions compile;
  compile.primaryPath = "play.bas";
  const kestrel::CompileResult result = kestrel::CompileRun(compile, report);
  std::vector<int> samples;
  EXPECT_FALSE(result.failed) << report.report;
  EXPECT_EQ(result.warningLines, 0) << report.report;
  if (!result.failed) {
    volsim::TokenMachine machine;
    std::string error;
    EXPECT_TRUE(machine.LoadTokenFile(result.files.tokenFile, error)) << error;
    machine.Reset();
    std::istringstream in;
    std::ostringstream out;
    EXPECT_EQ(volsim::RunWithConsole(machine, in, out, 20'000'000), volsim::MachineState::Halted)
        << machine.FaultText();
    std::istringstream printed(out.str());
    for (int v; printed >> v;) samples.push_back(v);
  }
  std::filesystem::current_path(old);
  return samples;
}

TEST(WavPlayer, TenBitPlayerRebuildsEverySample) {
  // Held levels (runs of every length, cut at 16), small steps across the
  // wrap from 0 to 1023, and jumps that need the absolute form.
  std::vector<int> tenBit;
  for (int run = 1; run <= 20; ++run) tenBit.insert(tenBit.end(), run, 100 + 3 * run);
  for (int v : {2, 1, 0, 1023, 1020, 1023, 0, 3, 600, 10, 1000, 1000, 1000, 512}) tenBit.push_back(v);
  for (int i = 0; i < 40; ++i) tenBit.push_back((i * 37) % 1024);
  std::vector<std::uint16_t> words;
  for (int v : tenBit) words.push_back(static_cast<std::uint16_t>(v << 6 | 0x15));
  EXPECT_EQ(PlayOnVirtualModule(Wav16(words), "PLAY10"), tenBit);
}

TEST(WavPlayer, SevenBitPlayerRebuildsEverySample) {
  std::vector<int> eightBit;
  for (int run : {1, 2, 3, 128, 129, 130, 131, 300}) eightBit.insert(eightBit.end(), run, (run * 53) % 256);
  std::vector<int> sevenBit;
  for (int v : eightBit) sevenBit.push_back(v >> 1);
  EXPECT_EQ(PlayOnVirtualModule(Wav8(eightBit), "PLAY7"), sevenBit);
}

}  // namespace
}  // namespace voltools::test
