// Compile report: the sink through which report lines reach the host, the
// ERROR/WARNING line counts, and the diagnostics that every part of the
// compiler uses to report against the current source line.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// What a report line is, so that a host can page its output.
enum class LineKind {
  Plain,       // ordinary line; does not take part in paging
  Phase,       // phase result line and similar: page check, then counted
  Paged,       // ANOTE lines, the symbol dump on the console: as Phase
  Header,      // first line of a source-line header block: counted once
  HeaderMore,  // continuation lines of that block: not counted
  Message,     // "    ERROR: ..." / "    WARNING:  ..." lines: counted
};

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void AddReportLine(const std::string& text, LineKind kind) = 0;
  virtual void ShowLineCount(int /*count*/) {}
  virtual void ShowErrorCount(int /*count*/) {}
  virtual void ShowWarningCount(int /*count*/) {}
  // Called at the start of every diagnostic, before its header or message.
  virtual void BeginDiagnostic() {}
};

// Per-run report state.
extern int ErrorLineCount;
extern int WarningLineCount;
extern int LineStatus;  // 0 no report, -1 last report an error, +1 a warning

void SetReportSink(ReportSink* sink);
ReportSink* CurrentReportSink();
void ResetReportState();

// Writes one report line (no line break in text).
void WriteReportLine(const std::string& text, LineKind kind = LineKind::Plain);

void ReportError(const std::string& message);
void ReportWarning(const std::string& message);

// Renders one word for a report or the temporary file: 32..127 copied,
// newline "\l", carriage return "\r", anything else "\xHH".
std::string EscapeText(std::string_view word);

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kestrel
