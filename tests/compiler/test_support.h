// Helpers shared by the compiler tests: a recording report sink and a
// scratch folder that becomes the current directory for one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compile_context.h"
#include "kestrel/compiler.h"
#include "scratch_folder.h"
#include "test_profile.h"

namespace kestrel::test {

struct RecordingSink : ReportSink {
  std::vector<std::string> lines;
  std::vector<LineKind> kinds;
  int lastLineCount = -1, lastErrorCount = -1, lastWarningCount = -1;
  void AddReportLine(const std::string& text, LineKind kind) override {
    lines.push_back(text);
    kinds.push_back(kind);
  }
  void ShowLineCount(int n) override { lastLineCount = n; }
  void ShowErrorCount(int n) override { lastErrorCount = n; }
  void ShowWarningCount(int n) override { lastWarningCount = n; }
  bool Has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  std::string Joined() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

// A compile context of a test's own, on the heap (it is large), in the
// test's profile.
struct OwnContext {
  OwnContext() { cx.Console = TestConsole(); }
  std::unique_ptr<CompileContext> context = std::make_unique<CompileContext>();
  CompileContext& cx = *context;
};

// Fixture for tests that fill the compiler's tables directly: a context
// of their own with a recording sink, the per-run tables and bounds empty
// as a run starts them, and the outputs going to the current directory.
class CompilerTables : public ::testing::Test, public OwnContext {
 protected:
  void SetUp() override {
    SetReportSink(cx, &sink);
    ResetRunState(cx);
    cx.outputs = &outputs;
  }
  void TearDown() override { SetReportSink(cx, nullptr); }
  RecordingSink sink;
  DiskOutputs outputs;
};

// A fresh folder, made the current directory for the life of the object
// (the compiler writes its outputs there).
class ScratchDir : public kit::test::ScratchFolder {
 public:
  ScratchDir() : ScratchFolder(Enter::Yes) {}
};

// Compiles `source` as prog.bas in a scratch folder and returns the report
// (without a banner).
inline RecordingSink CompileSource(const std::string& source, CompileResult* result = nullptr,
                                   bool optimizeJumps = true) {
  ScratchDir dir;
  dir.Write("prog.bas", source);
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.optimizeJumps = optimizeJumps;
  const CompileResult r = CompileRun(options, sink);
  if (result) *result = r;
  return sink;
}

}  // namespace kestrel::test
