// "File Output" of the WAV conversion dialog: which file a name means, the
// array named after it, and lines appended to what the file held.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tools_test_support.h"
#include "wav_conversion.h"
#include "wav_output_file.h"

namespace voltools::test {
namespace {

TEST(WavOutputFile, TheNameMeansAFileBesideTheWavFile) {
  const struct {
    const char* wav;
    const char* name;
    const char* path;
    const char* array;
  } cases[] = {
      {"/snd/bell.wav", "bell", "/snd/bell.inc", "bell"},
      {"/snd/bell.wav", "bell.txt", "/snd/bell.txt", "bell"},
      {"/snd/bell.wav", "out/tune", "/snd/out/tune.inc", "tune"},
      {"/snd/bell.wav", "/tmp/x.y/tune", "/tmp/x.y/tune.inc", "tune"},
      {"bell.wav", "tune.inc", "tune.inc", "tune"},
      {"/snd/bell.wav", ".hidden", "/snd/.hidden", ".hidden"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WavOutputFilePath(c.wav, c.name), c.path) << c.name;
    EXPECT_EQ(WavArrayNameOfFile(c.name), c.array) << c.name;
  }
}

TEST(WavOutputFile, AppendsCrLfLinesAndReportsAFileItCannotWrite) {
  ScratchDir dir;
  dir.Write("tune.inc", "; mine\r\n");
  std::string error;
  for (int round = 0; round < 2; ++round) {
    WavOutputFile file;
    ASSERT_TRUE(file.Open(dir.Path("tune.inc"), error)) << error;
    file.AppendLine("INIT T[0] 1 ");
    file.AppendLine(" ");
    ASSERT_TRUE(file.Close(error)) << error;
  }
  EXPECT_EQ(dir.Read("tune.inc"), "; mine\r\nINIT T[0] 1 \r\n \r\nINIT T[0] 1 \r\n \r\n");

  WavOutputFile missing;
  EXPECT_FALSE(missing.Open(dir.Path("no/such/folder/tune.inc"), error));
  EXPECT_EQ(error, "Cannot write file " + dir.Path("no/such/folder/tune.inc") + ": No such file or directory");

  // A full device: the failure shows when the file is closed at the latest.
  WavOutputFile full;
  struct stat st {};
  if (::stat("/dev/full", &st) == 0 && full.Open("/dev/full", error)) {
    for (int i = 0; i < 2000; ++i) full.AppendLine(std::string(60, 'x'));
    EXPECT_FALSE(full.Close(error));
    EXPECT_EQ(error, "Cannot write file /dev/full: No space left on device");
  }
}

}  // namespace
}  // namespace voltools::test
