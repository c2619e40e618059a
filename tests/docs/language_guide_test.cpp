// Every example of the Kestrel language guide (docs/language.md) compiles
// with the kit's compiler and library without an error line, and, where
// the guide shows what an example prints, prints exactly that on the
// virtual module.
//
// Fences the test reads:
//   ```kestrel             a program: compiled on its own
//   ```kestrel file=NAME   a file that later examples include: written to
//                          the examples' folder as NAME, not compiled
//   ```output              what the program just before prints
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "kestrel/compiler.h"
#include "scratch_folder.h"
#include "token_machine.h"

namespace {

struct Block {
  std::string kind;  // "kestrel", "file" or "output"
  std::string name;  // the file name of a "file" block
  std::string text;
  int line = 0;      // of the opening fence in the guide
};

std::vector<Block> ReadBlocks(const std::filesystem::path& guide) {
  std::ifstream in(guide);
  std::vector<Block> blocks;
  std::string line;
  Block* open = nullptr;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (open != nullptr) {
      if (line.rfind("```", 0) == 0) {
        open = nullptr;
      } else {
        open->text += line + "\n";
      }
      continue;
    }
    if (line.rfind("```", 0) != 0) continue;
    Block block;
    block.line = number;
    const std::string info = line.substr(3);
    if (info == "kestrel") {
      block.kind = "kestrel";
    } else if (info.rfind("kestrel file=", 0) == 0) {
      block.kind = "file";
      block.name = info.substr(13);
    } else if (info == "output") {
      block.kind = "output";
    } else {
      block.kind = "other";
    }
    blocks.push_back(block);
    open = &blocks.back();
  }
  return blocks;
}

struct QuietSink : kestrel::ReportSink {
  std::string report;
  void AddReportLine(const std::string& text, kestrel::LineKind) override { report += text + "\n"; }
};


std::string Printed(const std::string& tokenFile) {
  volsim::TokenMachine machine;
  std::string error;
  if (!machine.LoadTokenFile(tokenFile, error)) return "token file: " + error;
  machine.Reset();
  std::istringstream in;
  std::ostringstream out;
  const volsim::MachineState state = volsim::RunWithConsole(machine, in, out, 2'000'000);
  std::string text = out.str();
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  if (state == volsim::MachineState::Faulted) text += "[fault: " + machine.FaultText() + "]";
  return text;
}

// The words of a program, as the statement keywords appear in it.
std::set<std::string> Words(const std::string& program) {
  std::set<std::string> words;
  std::istringstream in(program);
  std::string word;
  while (in >> word) words.insert(word);
  return words;
}

TEST(LanguageGuide, EveryExampleCompilesAndPrintsWhatTheGuideSays) {
  const std::filesystem::path guide = std::filesystem::path(KIT_SOURCE_DIR) / "docs" / "language.md";
  const std::vector<Block> blocks = ReadBlocks(guide);
  // The examples' folder, the current directory while the test runs.
  kit::test::ScratchFolder folder(kit::test::ScratchFolder::Enter::Yes);
  ::setenv("VOLMAR_LIBDIR", KIT_SOURCE_DIR "/lib/", 1);
  std::set<std::string> used;
  std::set<std::string> shown;  // the words of the examples whose output is checked
  int programs = 0;
  int outputs = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    if (block.kind == "file") {
      std::ofstream(block.name) << block.text;
      continue;
    }
    if (block.kind != "kestrel") continue;
    SCOPED_TRACE("example at docs/language.md:" + std::to_string(block.line));
    ++programs;
    const std::set<std::string> words = Words(block.text);
    used.insert(words.begin(), words.end());
    std::ofstream("guide.bas") << block.text;
    QuietSink sink;
    kestrel::CompileOptions options;
    options.primaryPath = "guide.bas";
    const kestrel::CompileResult result = kestrel::CompileRun(options, sink);
    EXPECT_FALSE(result.failed) << sink.report;
    EXPECT_EQ(result.errorLines, 0) << sink.report;
    if (result.failed || i + 1 >= blocks.size() || blocks[i + 1].kind != "output") continue;
    ++outputs;
    shown.insert(words.begin(), words.end());
    EXPECT_EQ(Printed(result.files.tokenFile), blocks[i + 1].text);
  }
  EXPECT_GE(programs, 41);
  EXPECT_GE(outputs, 37);
  // Every statement and directive appears in some example, in its long form.
  const char* const keywords[] = {
      "IFDEF", "IFNDEF", "BREAK", "WATCH", "ANOTE", "SCHEMA", "LIBPATH", "LIBRARY", "INCLUDE", "MEMORY",
      "INTERNALS", "KEYWORD", "SIZE", "TYPE", "DEFINE", "REMARK", "SEGMENT", "GLOBAL", "ALLOCATE", "INITIAL",
      "ALIAS", "BEGIN", "VECTOR", "PROTOTYPE", "ASMXCALL", "OPERATION", "ENDOPERATION", "ASMHEADER",
      "ASMFUNCTION", "ENDASM", "ENDASSEMBLE", "FUNCTION", "EQUIVALENT", "SEQUENCE", "RETURN", "ENDFUNCTION", "EXIT", "EXITADJ",
      "PARAMETER", "LOCAL", "IF", "ELSEIF", "ELSE", "ENDIF", "BRANCHON", "BRANCH", "ENDBRANCH", "WHILE",
      "REPEAT", "STOP", "SKIP", "UNTIL", "LOOP", "IFFORK", "GOTO", "GOSUB", "RECORD", "FIELD", "ENDRECORD",
      "CALL", "FORK", "EQU", "ORG", "XCALL", "TRANSPARANT", "EXIT_VALUE"};
  for (const char* keyword : keywords) EXPECT_TRUE(used.count(keyword)) << keyword << " has no example";
  // What the guide says of the results of these (wrap-around, the signs of
  // / and MOD, cutting toward zero, both arguments of ANDALSO and ORELSE
  // evaluated, an unset EXIT_VALUE, a record's address, task places) is
  // shown by an example whose output is checked.
  const char* const results[] = {"/",   "MOD",  "INCR",   "TOWORD",     "ANDALSO", "ORELSE", "EXIT_VALUE",
                                 "!",   "TASK", "IFFORK", "FORK"};
  for (const char* word : results) EXPECT_TRUE(shown.count(word)) << word << " has no example with its output";
}

}  // namespace
