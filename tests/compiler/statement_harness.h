// A fixture that compiles source text statement by statement the way the
// compile phase does, without STARTUP and the later phases, so that the
// tables the statements fill can be inspected afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "report.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"
#include "test_support.h"

namespace kestrel::test {

class StatementTest : public ::testing::Test {
 public:
  void SetUp() override {
    saved_ = {HighBound, AssemblySize, CodeSpace, DlSpeed, RegImage, ConsoleIn};
    savedLibPath_ = LibPathDir;
    SetReportSink(&sink_);
    ResetRunState();
    SourceDir.clear();
    LibPathDir.clear();
    DefaultLibraryDir.clear();
    VerboseMode = false;
  }
  void TearDown() override {
    HighBound = saved_[0];
    AssemblySize = saved_[1];
    CodeSpace = saved_[2];
    DlSpeed = saved_[3];
    RegImage = saved_[4];
    ConsoleIn = saved_[5];
    LibPathDir = savedLibPath_;
    ResetSourceReader();
    SetReportSink(nullptr);
  }

  // Compiles `source` in the current tables and block state.
  void Compile(const std::string& source) {
    dir_.Write("src.bas", source);
    ASSERT_EQ(OpenSourceFile("src.bas", false), 0);
    for (;;) {
      LineStatus = 0;
      if (ReadStatement() < 0) break;
      BreakMark = WatchMark = false;
      CompileStatement();
    }
  }

  // The report's messages since the last call, as "E:text" and "W:text".
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> out;
    for (; seen_ < sink_.lines.size(); ++seen_) {
      const std::string& l = sink_.lines[seen_];
      if (l.rfind("    ERROR: ", 0) == 0) out.push_back("E:" + l.substr(11));
      if (l.rfind("    WARNING:  ", 0) == 0) out.push_back("W:" + l.substr(14));
    }
    return out;
  }

  // Compiles `source` and returns its messages.
  std::vector<std::string> Run(const std::string& source) {
    Compile(source);
    return TakeMessages();
  }

  int Global(const char* name, std::uint32_t kind = KindAny) { return FindSymbol(1, name, kind); }

  ScratchDir dir_;
  RecordingSink sink_;
  size_t seen_ = 0;
  std::vector<int> saved_;
  std::string savedLibPath_;
};

using Messages = std::vector<std::string>;

}  // namespace kestrel::test
