// A fixture that compiles source text statement by statement the way the
// compile phase does, without STARTUP and the later phases, so that the
// tables the statements fill can be inspected afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_context.h"
#include "test_support.h"

namespace kestrel::test {

// Each test has a context of its own: the settings a test's directives
// change end with it.
class StatementTest : public ::testing::Test, public OwnContext {
 public:
  void SetUp() override {
    SetReportSink(cx, &sink_);
    ResetRunState(cx);
    cx.SourceDir.clear();
    cx.LibPathDir.clear();
    cx.DefaultLibraryDir.clear();
    cx.VerboseMode = false;
  }
  void TearDown() override {
    ResetSourceReader(cx);
    SetReportSink(cx, nullptr);
  }

  // Compiles `source` in the current tables and block state.
  void Compile(const std::string& source) {
    dir_.Write("src.bas", source);
    ASSERT_EQ(OpenSourceFile(cx, "src.bas", false), 0);
    for (;;) {
      cx.LineStatus = 0;
      if (ReadStatement(cx) < 0) break;
      cx.BreakMark = cx.WatchMark = false;
      CompileStatement(cx);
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

  int Global(const char* name, std::uint32_t kind = KindAny) { return FindSymbol(cx, 1, name, kind); }

  ScratchDir dir_;
  RecordingSink sink_;
  size_t seen_ = 0;
};

using Messages = std::vector<std::string>;

}  // namespace kestrel::test
