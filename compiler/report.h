// Compile report: the sink through which report lines reach the host, the
// ERROR/WARNING line counts, and the diagnostics that every part of the
// compiler uses to report against the current source line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/compiler.h"

namespace kestrel {

// Per-run report state.
struct ReportState {
  int ErrorLineCount = 0;      // source lines counted as ERROR lines
  int WarningLineCount = 0;    // source lines counted as WARNING lines
  int LineStatus = 0;          // 0 no report, -1 last report an error, +1 a warning
  ReportSink* sink = nullptr;  // where report lines go during the run
  int headerErrorMark = -1;    // the two counts when the last source-line header was written
  int headerWarningMark = -1;
  std::vector<Diagnostic> diagnostics;  // every ERROR and WARNING of the run, for the result
};

void SetReportSink(CompileContext& cx, ReportSink* sink);
ReportSink* CurrentReportSink(CompileContext& cx);
void ResetReportState(CompileContext& cx);

// Writes one report line (no line break in text).
void WriteReportLine(CompileContext& cx, const std::string& text, LineKind kind = LineKind::Plain);

void ReportError(CompileContext& cx, const std::string& message);
void ReportWarning(CompileContext& cx, const std::string& message);
// The same, naming the word of the statement at fault (its index in
// WordList) so that the result can place the report on it.
void ReportErrorAt(CompileContext& cx, int word, const std::string& message);
void ReportWarningAt(CompileContext& cx, int word, const std::string& message);
// The same, naming the word by its text (a word of the current statement;
// any other text places the report on the statement only).
void ReportErrorOn(CompileContext& cx, const char* word, const std::string& message);
void ReportWarningOn(CompileContext& cx, const char* word, const std::string& message);

// Keeps an ERROR counted after the end of the source (STARTUP, the link)
// for the result, with no place; `text` is its report line.
void RecordRunError(CompileContext& cx, const std::string& text);

// Renders one word for a report or the temporary file: 32..127 copied,
// newline "\l", carriage return "\r", anything else "\xHH".
std::string EscapeText(std::string_view word);
// Appends the word as EscapeText renders it, then one space.
void AppendEscaped(std::string& out, std::string_view word);

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kestrel
