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

#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "report.h"
#include "symbol_table.h"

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

// Fixture for tests that fill the compiler's tables directly: a recording
// sink and the per-run tables and bounds empty, as a run starts them.
class CompilerTables : public ::testing::Test {
 protected:
  void SetUp() override {
    SetReportSink(&sink);
    ResetRunState();
  }
  void TearDown() override { SetReportSink(nullptr); }
  RecordingSink sink;
};

// A fresh folder, made the current directory for the life of the object.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/kestrel-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, const std::string& content) const {
    const auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

// Compiles `source` as prog.bas in a scratch folder and returns the report
// (without a banner).
inline RecordingSink CompileSource(const std::string& source, CompileResult* result = nullptr,
                                   bool optimizeJumps = true) {
  ScratchDir dir;
  dir.Write("prog.bas", source);
  RecordingSink sink;
  CompileOptions options;
  options.primaryPath = "prog.bas";
  options.optimizeJumps = optimizeJumps;
  const CompileResult r = CompileRun(options, sink);
  if (result) *result = r;
  return sink;
}

}  // namespace kestrel::test
