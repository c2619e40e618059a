// Report sink of kestrelx: standard output with paging.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "kestrel/compiler.h"

namespace kestrel {

class ConsoleSink : public ReportSink {
 public:
  // `waitKey` waits for one key press; pausing is off when `pause` is false.
  ConsoleSink(std::FILE* out, bool pause, std::function<void()> waitKey);

  void AddReportLine(const std::string& text, LineKind kind) override;
  void BeginDiagnostic() override;

  // Before a phase result line and similar: pause above 22 lines, count one.
  void PageCheck();
  void SetPause(bool pause) { pause_ = pause; }
  void Print(const std::string& text);  // one line, not counted
  int LineCounter() const { return counter_; }

 private:
  void PauseAbove(int limit);

  std::FILE* out_;
  bool pause_;
  std::function<void()> waitKey_;
  int counter_ = 1;
};

// Waits for one key press on standard input: raw mode on a terminal, else
// one byte (end of input just continues).
void WaitForKey();

}  // namespace kestrel
