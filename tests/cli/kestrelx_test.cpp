/*
 * Runs the built kestrelx compiler in a scratch folder and checks what a console user sees: the
 * banner and usage text, the exit statuses of failed runs, how file names are taken, and paging of
 * long reports. One test passes a compiled example on to volsim --exec and checks its output. Two
 * unit tests check the ConsoleSink line counts that decide where pauses fall and the mapping from
 * a CompileResult to an exit status. Each test gets a fresh folder from ScratchFolder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"
#include "console_sink.h"
#include "kestrel/compiler.h"

namespace kestrel {
namespace {

struct Output {
  std::string out;
  int status;
};

// Runs kestrelx in `dir` with `args`, standard input from `input`.
Output Kestrelx(const std::filesystem::path& dir, const std::string& args, const std::string& input = "") {
  const std::filesystem::path in = dir / "stdin.txt";
  std::ofstream(in, std::ios::binary) << input;
  // Standard error is discarded, so out holds only what kestrelx writes on standard output.
  const std::string cmd = "cd '" + dir.string() + "' && '" KESTRELX_PATH "' " + args + " <stdin.txt 2>/dev/null";
  Output r{"", -1};
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int raw = ::pclose(p);
  // An abnormal end, such as a signal, gives -1 so it never matches an expected status.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class KestrelxTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  const kit::test::ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(KestrelxTest, NoArgumentPrintsBannerAndUsage) {
  const Output r = Kestrelx(dir_, "");
  // Exit status 3 is kept for a run with no source file at all.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            "KESTREL compiler DOS EXTENDED version 9.0\n"
            "No source file or too many files specified.\n"
            "     Syntax: KESTREL <primary source> <!> <#> <->\n"
            "\n"
            "     Primary source file is an ASCII file. If no file extension\n"
            "     is given .BAS is assumed. All source files referenced in\n"
            "     the primary file are also compiled and the resultant tokens\n"
            "     are placed in a file of the same name as the primary source\n"
            "     file with an extension of .TKN and symbolic data in .SYM.\n"
            "\n"
            "     ! = Compile without jump optimization. Use this option for\n"
            "\n"
            "     # = Compile and display detailed information while compiling\n"
            "\n"
            "     - = Compile but do not halt for keyboard input (redirected output)\n");
}

TEST_F(KestrelxTest, ASecondFileIsRejectedAndNothingIsCompiled) {
  Write("a.bas", "junk\n");
  const Output r = Kestrelx(dir_, "a.bas b.bas c.bas -");
  // Extra file names are reported, one line each, and nothing is compiled, yet the exit status
  // stays 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "KESTREL compiler DOS EXTENDED version 9.0\n"
            "ERROR: Unexpected Argument on Command Line\n"
            "ERROR: Unexpected Argument on Command Line\n");
  EXPECT_EQ(Kestrelx(dir_, "! # -").status, 0);  // options only: nothing to do
}

TEST_F(KestrelxTest, FailedRunsExitWithTwo) {
  const Output missing = Kestrelx(dir_, "nothere -");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out,
            "KESTREL compiler DOS EXTENDED version 9.0\n"
            "Primary source file 'nothere.bas' can not be found\n"
            "2\n"
            "ERROR: Compile unsuccessful: 0 ERROR and 0 WARNING lines\n"
            "\n");
  Write("verylongname.bas", "junk here\n");
  const Output whole = Kestrelx(dir_, "- verylongname.bas");
  EXPECT_EQ(whole.status, 2);
  EXPECT_NE(whole.out.find("Primary source file 'verylongname.bas' opened successfully\n"
                           "verylongname.bas(1)  JUNK HERE\n"
                           "    ERROR: Illegal statement or expression outside block\n"),
            std::string::npos)
      << whole.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "verylongname.tmp"));
}

// Names are used whole: a longer name never falls back to a file whose
// name is its beginning, and the outputs are named after the whole name.
TEST_F(KestrelxTest, TheWholeFileNameIsUsed) {
  // The library is copied in because the program names VOLMAR.LIB and is compiled from the scratch
  // folder.
  const std::filesystem::path lib = std::filesystem::path(KIT_SOURCE_DIR) / "lib" / "volmar.lib";
  std::filesystem::copy_file(lib, dir_ / "volmar.lib");
  const std::string program = "LIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\nENDFUNCTION\n";
  Write("lastline.bas", program);
  Write("lastline2.bas", program);
  EXPECT_EQ(Kestrelx(dir_, "lastline2.bas -").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "lastline2.tkn"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "lastline2.sym"));
  // The shorter name must not be used for the outputs, though its source lies in the same folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lastline.tkn"));
  Write("abcdefgh.bas", program);
  // abcdefghi has nine letters; abcdefgh.bas exists, but the longer name is not cut down to find
  // it.
  const Output missing = Kestrelx(dir_, "abcdefghi -");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("Primary source file 'abcdefghi.bas' can not be found"), std::string::npos) << missing.out;
  Write("abcdefghi.bas", program);
  EXPECT_EQ(Kestrelx(dir_, "abcdefghi -").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "abcdefghi.tkn"));
}

TEST_F(KestrelxTest, HelpAndVersionPrintAndExitZero) {
  // -h is --help, even when a program of that name lies in the folder.
  Write("-h.bas", "LIBRARY VOLMAR.LIB\n");
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const Output help = Kestrelx(dir_, option);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("KESTREL compiler DOS EXTENDED version 9.0\nNo source file", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Syntax: KESTREL <primary source>"), std::string::npos);
    EXPECT_EQ(help.out.find("opened successfully"), std::string::npos) << help.out;
  }
  const Output version = Kestrelx(dir_, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "KESTREL compiler DOS EXTENDED version 9.0\n");
  // Neither option compiles anything, so no token file is named after it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "--help.tkn"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "-h.tkn"));
}

TEST_F(KestrelxTest, PagesEveryScreenfulUnlessToldNotTo) {
  std::string source;
  for (int i = 0; i < 30; ++i) source += "junk\n";
  Write("many.bas", source);
  const std::string prompt = "Press any key for more lines...\n";
  // Standard input is not a terminal: each pause reads one byte, and the
  // end of input just continues.
  const Output paged = Kestrelx(dir_, "many", "x");
  size_t pauses = 0;
  for (size_t at = paged.out.find(prompt); at != std::string::npos; at = paged.out.find(prompt, at + 1)) ++pauses;
  // Each of the 30 junk lines gives a header line and an error line, 60 diagnostic lines in all.
  EXPECT_EQ(pauses, 2u) << paged.out;  // 60 counted diagnostic lines, ~22 a page
  // The first pause comes after eleven diagnostics: 1 + 2 * 11 = 23 > 21.
  EXPECT_EQ(paged.out.find(prompt), paged.out.find("many.bas(12)") - prompt.size());
  const Output unpaged = Kestrelx(dir_, "many -");
  EXPECT_EQ(unpaged.out.find(prompt), std::string::npos);
  // The thirty illegal statements make the compile fail, so paging does not change the exit
  // status.
  EXPECT_EQ(paged.status, 2);
}

TEST_F(KestrelxTest, CompiledExamplesRunOnTheVirtualModule) {
  // The console build's token file, loaded by volsim, as make demo does it.
  const std::filesystem::path source = KIT_SOURCE_DIR;
  std::filesystem::copy_file(source / "examples" / "funcs.bas", dir_ / "funcs.bas");
  std::filesystem::copy_file(source / "lib" / "volmar.lib", dir_ / "volmar.lib");
  const Output compiled = Kestrelx(dir_, "funcs.bas -");
  ASSERT_EQ(compiled.status, 0) << compiled.out;
  // Standard input is /dev/null, so a program waiting for input would see its end rather than
  // hang.
  const std::string cmd = "cd '" + dir_.string() + "' && '" VOLSIM_PATH "' --exec funcs.tkn </dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  EXPECT_EQ(WEXITSTATUS(::pclose(p)), 0);
  // The program's console ends its lines with a carriage return and a line feed.
  EXPECT_EQ(out, "gcd(1071, 462) = 21\r\n10! = 3628800\r\n12! = 479001600\r\n");
}

TEST(ConsoleSink, PhaseLinesPauseAboveTwentyTwoAndDiagnosticsAboveTwentyOne) {
  std::FILE* out = std::tmpfile();
  int waits = 0;
  // Pausing is on and the pause callback just counts, so no input is read.
  ConsoleSink sink(out, true, [&] { ++waits; });
  for (int i = 0; i < 21; ++i) sink.AddReportLine("x", LineKind::Phase);
  // Twenty-one phase lines leave the counter at 22, one more than the number of lines.
  EXPECT_EQ(sink.LineCounter(), 22);
  EXPECT_EQ(waits, 0);
  // A diagnostic starts a new page when the count is over 21: 22 > 21 pauses once and sets the
  // counter back to 0.
  sink.BeginDiagnostic();  // 22 > 21
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(sink.LineCounter(), 0);
  sink.AddReportLine("h", LineKind::Header);
  sink.AddReportLine("  more", LineKind::HeaderMore);
  sink.AddReportLine("    ERROR: m", LineKind::Message);
  sink.AddReportLine("plain", LineKind::Plain);
  // Of the four kinds of line written here, only two add to the counter.
  EXPECT_EQ(sink.LineCounter(), 2);
  sink.SetPause(false);
  for (int i = 0; i < 40; ++i) sink.AddReportLine("x", LineKind::Paged);
  // With pausing off, forty paged lines cause no further wait.
  EXPECT_EQ(waits, 1);
  std::fclose(out);
}

TEST(CompileExitStatus, TellsErrorsWarningsOrSuccess) {
  struct {
    int errors, warnings;
    bool failed;
    int status;
  } cases[] = {{0, 0, false, 0}, {0, 3, false, 1}, {1, 3, true, 2}, {0, 0, true, 2}, {0, 2, true, 2}};
  for (const auto& c : cases) {
    CompileResult r;
    r.errorLines = c.errors;
    r.warningLines = c.warnings;
    r.failed = c.failed;
    EXPECT_EQ(CompileExitStatus(r), c.status);
  }
}

}  // namespace
}  // namespace kestrel
