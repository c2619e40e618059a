// wav2kestrel end to end: what goes to standard output (or -o FILE) and to
// standard error, and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools_test_support.h"
#include "wav_conversion.h"

namespace voltools::test {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class Wav2Kestrel : public ::testing::Test {
 protected:
  // Runs wav2kestrel with `arguments` (already quoted) in the scratch folder.
  Outcome Invoke(const std::string& arguments) {
    // The folder path and the tool path are wrapped in single quotes, so a path that itself holds
    // a single quote would break the command. Standard input comes from /dev/null so that the tool
    // can never wait for typed input, and both streams are captured to files in the scratch folder
    // so the test can read them back once the process has ended.
    const std::string command = "cd '" + dir.Path("") + "' && '" WAV2KESTREL_PATH "' " + arguments +
                                " >stdout.txt 2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    Outcome run;
    // std::system returns a wait status, not an exit code. A run that was ended by a signal has no
    // exit code, so it is recorded as -1, which matches none of the statuses the tests expect.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = dir.Read("stdout.txt");
    // Both capture files are read back after the run even when the status is not 0, because the
    // error cases check standard error as well.
    run.err = dir.Read("stderr.txt");
    return run;
  }
  ScratchDir dir;
};

TEST_F(Wav2Kestrel, ConvertsToStandardOutputWithMessagesOnStandardError) {
  dir.Write("beep.wav", Wav8({10, 10, 10, 10, 200, 200, 7, 7}));
  const Outcome run = Invoke("--array BEEP --size BEEP_LEN beep.wav");
  EXPECT_EQ(run.status, 0);
  // Standard output carries the whole text: the format lines prefixed with "; ", then the ALLOC
  // line, one INIT line and the ;DEF line, with " " lines between them. The two names come from
  // --array and --size.
  EXPECT_EQ(run.out,
            "; Format for input file beep.wav is as follows:\n; Format Tag: 1\n; Channels: 1\n"
            "; Samples per Sec: 8000\n; Bits per Sample: 8\n \n; ALLOC byte BEEP[BEEP_LEN]\n \n"
            "INIT BEEP[0] 133 2 228 228 131 131 \n \n \n;DEF BEEP_LEN 6\n \n \n");
  // Standard error carries the same format lines without the prefix, followed by "Samples Size:
  // 8", the byte count of the eight-sample data chunk.
  EXPECT_EQ(run.err,
            "Format for input file beep.wav is as follows:\nFormat Tag: 1\nChannels: 1\nSamples per Sec: 8000\n"
            "Bits per Sample: 8\nSamples Size: 8\n");
}

TEST_F(Wav2Kestrel, WritesTheFileNamedByMinusO) {
  dir.Write("tone.wav", Wav16({0, 64, 128}));
  const Outcome run = Invoke("-o tone.inc --encoding 1 tone.wav");
  EXPECT_EQ(run.status, 0);
  // With -o the text goes only to tone.inc, so standard output stays empty.
  EXPECT_EQ(run.out, "");
  const std::string inc = dir.Read("tone.inc");
  EXPECT_NE(inc.find("; ALLOC byte WAVDATA[WAVSIZE]\n"), std::string::npos);
  EXPECT_NE(inc.find("INIT WAVDATA[0] 120 121 121 \n"), std::string::npos);
  EXPECT_NE(inc.find(";DEF WAVSIZE 3\n"), std::string::npos);
}

TEST_F(Wav2Kestrel, ExitStatusTellsHowTheReadingEnded) {
  dir.Write("s16.wav", Wav16({1, 2}));
  dir.Write("junk.wav", "RIFX");
  dir.Write("silent.wav", Riff(FormatChunk(8)));
  struct Case {
    std::string arguments;
    int status;
    const char* lastErrorLine;  // empty: standard error is not looked at
  };
  // Status 1 means the reading ended with one of its messages. Status 2 covers a file that cannot
  // be opened, bad arguments and an output file that cannot be written. Every case with an empty
  // lastErrorLine expects the usage text somewhere on standard error.
  const Case cases[] = {
      {"--encoding 0 s16.wav", 1, "Only 8 bit sampling supported\n"},
      {"junk.wav", 1, "Cannot read primary RIFF chunk\n"},  // one line, though the message ends in a line feed
      {"silent.wav", 1, "Bits per Sample: 8\n"},
      {"missing.wav", 2, "Specified WAV File Can't be Opened\n"},
      {"--encoding 2 s16.wav", 2, ""},
      {"", 2, ""},
      {"s16.wav junk.wav", 2, ""},
      {"--volume 3 s16.wav", 2, ""},
      {"--array", 2, ""},
      {"-o /nonexistent/x.inc s16.wav", 2, "wav2kestrel: cannot write /nonexistent/x.inc: No such file or directory\n"},
      {"--array " + std::string(33, 'A') + " s16.wav", 2, ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.arguments);
    const Outcome run = Invoke(t.arguments);
    EXPECT_EQ(run.status, t.status);
    // No case writes any of the text to standard output, not even a partial conversion.
    EXPECT_EQ(run.out, "");
    const std::string last = t.lastErrorLine;
    if (last.empty()) {
      EXPECT_NE(run.err.find("Usage: wav2kestrel"), std::string::npos);
    } else {
      // The suffix is taken with std::min so that a standard error shorter than the expected line
      // does not make substr throw. In that case the position is 0, the whole stream is compared,
      // and the check fails instead.
      EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), last.size())), last);
    }
  }
}

TEST_F(Wav2Kestrel, HelpGoesToStandardOutput) {
  const Outcome run = Invoke("--help");
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 tests only whether the help output starts with the usage line, so any
  // lines after it are not compared.
  EXPECT_EQ(run.out.rfind("Usage: wav2kestrel [--encoding 0|1] [--array NAME] [--size NAME] [-o FILE] WAV\n", 0), 0u);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace voltools::test
