// The shell's plain logic: the token file name and the debugger's choices,
// reading report lines back, the recent-list rule and whole-file writing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <climits>
#include <fstream>
#include <sstream>

#include "scratch_folder.h"
#include "debugger_handoff.h"
#include "file_io.h"
#include "report_lines.h"
#include "shell_commands.h"

namespace volide {
namespace {

// Only the name after the last "\\", "/" or drive colon loses its extension, so a dot in a folder
// name stays. A name without an extension gets ".tkn" appended.
TEST(TokenFileName, ReplacesTheExtensionOfTheFileNamePart) {
  struct Case {
    std::string primary;
    std::string want;
  };
  const Case cases[] = {
      {"C:\\work\\demo.bas", "C:\\work\\demo.tkn"},
      {"C:\\my.dir\\demo", "C:\\my.dir\\demo.tkn"},
      {"/home/u/my.dir/demo", "/home/u/my.dir/demo.tkn"},
      {"/home/u/prog.v2.bas", "/home/u/prog.v2.tkn"},
      {"C:demo.bas", "C:demo.tkn"},
      {"?", "?.tkn"},
      {std::string(148, 'a') + ".bas", std::string(148, 'a') + ".tkn"},  // cut to 150 first: "aaa….b"
      {std::string(160, 'a') + ".bas", std::string(150, 'a') + ".tkn"},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenFileName(c.primary), c.want) << c.primary;
}

// Records everything the shell hands over. LoadProgram copies the format and speed at that moment,
// which shows whether they were set before loading. loadResult decides what the load returns, and
// download stays -1 until SetDownloadEnabled is called.
class FakeDebugger : public DebuggerHandOff {
 public:
  volmar::RegisterFormat format = volmar::RegisterFormat::Unset;
  LineSpeed speed = LineSpeed::Unset;
  std::string loaded;
  DebuggerSettings loaderSettings;
  volmar::RegisterFormat formatAtLoad = volmar::RegisterFormat::Unset;
  LineSpeed speedAtLoad = LineSpeed::Unset;
  bool loadResult = true;
  int download = -1;
  volmar::RegisterFormat RegisterFormat() const override { return format; }
  void SetRegisterFormat(volmar::RegisterFormat f) override { format = f; }
  LineSpeed SpeedIndex() const override { return speed; }
  void SetSpeedIndex(LineSpeed s) override { speed = s; }
  bool LoadProgram(const std::string& name, const DebuggerSettings& settings) override {
    loaded = name, loaderSettings = settings, formatAtLoad = format, speedAtLoad = speed;
    return loadResult;
  }
  void SetDownloadEnabled(bool enabled) override { download = enabled ? 1 : 0; }
  void ShowDebugger() override {}
};

TEST(PrepareDebugger, ChoicesFromTheSettingsTables) {
  struct Case {
    int setting, current, want;
  };
  // Setting 0 keeps a valid current format, and a current value of 99 gives 2. Settings 1 to 5
  // give format n-1, for example 3 gives 2. Setting 6 leaves the current value (1).
  const Case formats[] = {{0, 99, 2}, {0, 3, 3}, {1, 99, 0}, {2, 4, 1}, {3, 0, 2}, {4, 99, 3}, {5, 1, 4}, {6, 1, 1}};
  for (const Case& c : formats)
    EXPECT_EQ(NumberOf(RegisterFormatFor(c.setting, volmar::RegisterFormatOf(c.current))), c.want) << c.setting;
  // Speeds follow the same pattern. Setting 0 keeps a valid current speed, or gives 1 if the
  // current one is 99. Settings 1 to 3 give n-1, and setting 4 leaves the current speed.
  const Case speeds[] = {{0, 99, 1}, {0, 2, 2}, {1, 99, 0}, {2, 0, 1}, {3, 99, 2}, {4, 0, 0}};
  for (const Case& c : speeds)
    EXPECT_EQ(NumberOf(SpeedIndexFor(c.setting, volmar::LineSpeedOf(c.current))), c.want) << c.setting;
}

TEST(PrepareDebugger, SetsTheChoicesBeforeLoadingAndEnablesDownload) {
  FakeDebugger d;
  ShellSettings s;
  s.consIn = 2;
  // With default settings and an unset fake, the defaults are in place when LoadProgram runs, and
  // a successful load enables download.
  PrepareDebugger(d, s, "/w/demo.bas");
  EXPECT_EQ(d.formatAtLoad, volmar::kDefaultRegisterFormat);
  EXPECT_EQ(d.speedAtLoad, volmar::kDefaultLineSpeed);
  EXPECT_EQ(d.loaded, "/w/demo.tkn");
  EXPECT_EQ(d.loaderSettings.consIn, 2);
  EXPECT_EQ(d.download, 1);
  // A failed load turns download off (0). Setting 5 gives NX, which is format 4 in the table
  // above.
  d.loadResult = false;
  s.volmarRegFormat = 5;
  PrepareDebugger(d, s, "?");
  EXPECT_EQ(d.format, volmar::RegisterFormat::NX);
  EXPECT_EQ(d.loaded, "?.tkn");
  EXPECT_EQ(d.download, 0);
}

TEST(ReportPlace, FileAndLineAsTheDoubleClickReadsThem) {
  struct Case {
    const char* line;
    const char* file;
    long number;
  };
  // The file name ends at the first "(". The number is read with an optional sign after leading
  // spaces and stops at the first non-digit. A number is read only when a ")" follows the "(", and
  // a value too large saturates at LONG_MAX.
  const Case cases[] = {
      {"C:\\WORK\\DEMO.BAS(0) ", "C:\\WORK\\DEMO.BAS", 0},
      {"/w/p.bas(17) ", "/w/p.bas", 17},
      {"/w/a(1)/p.bas(5) ", "/w/a", 1},      // cut at the first bracket
      {"x(  -12abc)", "x", -12},
      {"x(+7)", "x", 7},
      {"x(abc)", "x", 0},
      {"no brackets", "no brackets", 0},
      {"x)(5", "x)", 0},                      // ")" before "(": no number
      {"x(5", "x", 0},
      {"x(99999999999999999999999)", "x", LONG_MAX},
  };
  for (const Case& c : cases) {
    const ReportPlace p = ParseReportPlace(c.line);
    EXPECT_EQ(p.file, c.file) << c.line;
    EXPECT_EQ(p.line, c.number) << c.line;
  }
  EXPECT_TRUE(SamePathIgnoringCase("C:\\WORK\\DEMO.BAS", "c:\\work\\demo.bas"));
  // Only letter case is ignored: a trailing space makes the paths differ.
  EXPECT_FALSE(SamePathIgnoringCase("/a/b", "/a/b "));
}

// A Header line opens a statement at its file and line. Each message below it sets that
// statement's mark, and an ERROR after a WARNING turns the one mark into an error. After a Phase
// line, a message has no header and makes no mark, so only two marks result.
TEST(ReportMarks, HeadersNameTheLinesOfTheirMessages) {
  using kestrel::LineKind;
  ReportMarkCollector c;
  const std::pair<const char*, LineKind> lines[] = {
      {"KESTREL compiler for WINDOWS", LineKind::Phase},
      {"/w/p.bas(3) ", LineKind::Header},
      {"LET(A B)", LineKind::HeaderMore},
      {"    WARNING:  w", LineKind::Message},
      {"    ERROR: e", LineKind::Message},  // the same statement: one mark, an error
      {"/w/p.inc(1) ", LineKind::Header},
      {"    WARNING:  w", LineKind::Message},
      {"COMPILE Phase Successful: 1 WARNING lines", LineKind::Phase},
      {"    ERROR: Undefined Assembly label reference: X", LineKind::Message},  // from the link: no line
  };
  for (const auto& [text, kind] : lines) c.AddLine(text, kind);
  ASSERT_EQ(c.Marks().size(), 2u);
  EXPECT_EQ(c.Marks()[0].file, "/w/p.bas");
  EXPECT_EQ(c.Marks()[0].line, 3);
  EXPECT_TRUE(c.Marks()[0].error);
  EXPECT_EQ(c.Marks()[1].file, "/w/p.inc");
  EXPECT_FALSE(c.Marks()[1].error);
}

TEST(RecentList, TheTextsExamples) {
  struct Case {
    const char* open;
    const char* want;
    bool changed;
  };
  // Opening "D" from ABCDEFGH moves D to the front and shifts A, B and C down, giving DABCEFGH. A
  // new name "X" pushes H off the end. "A", already first, changes nothing and returns false.
  const Case cases[] = {{"D", "DABCEFGH", true}, {"X", "XABCDEFG", true}, {"H", "HABCDEFG", true},
                        {"A", "ABCDEFGH", false}};
  for (const Case& c : cases) {
    RecentPrimaries list{"A", "B", "C", "D", "E", "F", "G", "H"};
    EXPECT_EQ(MoveToFront(list, c.open), c.changed);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list[static_cast<size_t>(i)], std::string(1, c.want[i])) << c.open;
  }
  // A short list is padded to eight entries with empty strings.
  RecentPrimaries sparse{"A"};
  MoveToFront(sparse, "B");
  EXPECT_EQ(sparse, (RecentPrimaries{"B", "A", "", "", "", "", "", ""}));
}

class FileIoTest : public ::testing::Test {
 protected:
  std::string P(const std::string& n) { return (dir_ / n).string(); }
  const kit::test::ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(FileIoTest, WriteKeepsModeAndLinksAndReadGivesTheReason) {
  const std::string file = P("a.bas");
  std::string error;
  // WriteWholeFile is checked three ways: a write through a link changes the target and keeps the
  // link, the target keeps its 0640 mode, and a NUL byte is written as is.
  ASSERT_TRUE(WriteWholeFile(file, "one", error)) << error;
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  std::filesystem::create_symlink(file, P("link.bas"));
  ASSERT_TRUE(WriteWholeFile(P("link.bas"), std::string("two\0", 4), error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(P("link.bas")));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(file, bytes, error));
  EXPECT_EQ(bytes, std::string("two\0", 4));
  // Two entries, the file and the link, mean the write left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);

  EXPECT_FALSE(ReadWholeFile(P("none"), bytes, error));
  // Error texts name the file in quotes, followed by the system's reason and a full stop.
  EXPECT_EQ(error, "Cannot open file \"" + P("none") + "\". No such file or directory.");
  EXPECT_FALSE(ReadWholeFile(dir_.string(), bytes, error));
  EXPECT_EQ(error, "Cannot open file \"" + dir_.string() + "\". Is a directory.");
  EXPECT_FALSE(WriteWholeFile(P("no/such.bas"), "x", error));
  EXPECT_EQ(error, "Cannot create file \"" + P("no/such.bas") + "\". No such file or directory.");
}

TEST(AreaPath, AtMost150Characters) {
  std::string error;
  // The limit is 150: 151 characters fail with a message naming the limit.
  EXPECT_TRUE(CheckAreaPath(std::string(150, 'a'), error));
  EXPECT_FALSE(CheckAreaPath(std::string(151, 'a'), error));
  EXPECT_NE(error.find("longer than 150 characters"), std::string::npos);
  // Characters, not bytes: 150 two-byte letters fit.
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "\xc3\xbc";
  EXPECT_TRUE(CheckAreaPath(umlauts, error));
}

}  // namespace
}  // namespace volide
