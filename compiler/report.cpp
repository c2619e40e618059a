/*
 * Turns ERROR and WARNING messages into lines sent to the run's sink, and into Diagnostic records
 * kept for the result. Each report first lets the sink begin a diagnostic. It then writes a
 * source-line header naming the file, the line and the statement's words, but only when the line
 * counts have risen since the last header. The message line follows, and then the diagnostic is
 * recorded with its place. The counts are raised elsewhere; this code only compares them with the
 * marks it saved, and EscapeText and Format are the text helpers those lines share.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "compile_context.h"
#include "profile.h"
#include "source_reader.h"
#include "statements.h"

namespace kestrel {

namespace {
constexpr int kWrapColumn = 78;

// A word that is exactly one connector character gets no space before it, and the word after it
// gets none either.
bool IsSingleConnector(const char* w) { return w[0] != '\0' && w[1] == '\0' && IsConnectorChar(w[0]); }

// Writes the words of the current statement from `first`, wrapped at
// column 78; `line` holds the text written so far and `column` its column.
// The first line written is of kind `kind`, the later ones continue it.
void WriteWords(CompileContext& cx, int first, std::string line, int column, LineKind kind) {
  bool lineHasWord = !line.empty();
  for (int i = first; i < cx.WordCount; ++i) {
    const char* w = Word(cx, i);
    const int len = static_cast<int>(std::strlen(w));
    const bool space = i > first && !IsSingleConnector(w) && !IsSingleConnector(Word(cx, i - 1));
    // A line wraps only once it already holds a word, so one overlong word still goes out whole.
    // Example: at column 70, a 10-letter word gives 80 > 78, so the line is written and the word
    // starts a continuation line after the two-space indent, with no separating space.
    if (lineHasWord && column + len > kWrapColumn) {
      WriteReportLine(cx, line, kind);
      kind = LineKind::HeaderMore;
      line = "  ";
      column = 2;
    } else if (space) {
      line += ' ';
      ++column;
    }
    line += EscapeText(w);
    column += len;
    lineHasWord = true;
  }
  // The last, partly filled line is always written, even when there were no words from `first` on.
  WriteReportLine(cx, line, kind);
}

void WriteSourceLineHeader(CompileContext& cx) {
  const char* path = CurrentSourcePath(cx);
  // The console profile puts the name, the line counted from 1 and every word on one wrapped
  // block. The full profile prints the line number one lower on a header line of its own, then the
  // words from StatementStart on continuation lines whose column count starts at 2.
  if (cx.Console) {
    // One console block: "name(line)  words..." with every word of the
    // statement and the line number counted from 1.
    std::string prefix = Format("%s(%d)  ", path, CurrentSourceLine(cx));
    const int column = static_cast<int>(prefix.size());
    WriteWords(cx, 0, std::move(prefix), column, LineKind::Header);
  } else {
    WriteReportLine(cx, Format("%s(%d) ", path, CurrentSourceLine(cx) - 1), LineKind::Header);
    WriteWords(cx, cx.StatementStart, std::string(), 2, LineKind::HeaderMore);
  }
}

// Keeps the report for the result: its statement and, when known, its word.
void RecordDiagnostic(CompileContext& cx, const std::string& message, bool error, int word) {
  Diagnostic d;
  d.kind = error ? DiagnosticKind::Error : DiagnosticKind::Warning;
  d.message = message;
  if (SourceFileDepth(cx) > 0) {
    // A negative word gives the statement's current line with no column.
    d.statement = WordPlace(cx, -1);
    if (word >= 0) d.word = WordPlace(cx, word);
  }
  cx.diagnostics.push_back(std::move(d));
}

void Report(CompileContext& cx, std::string message, bool error, int word) {
  // A few message texts end in a line feed; a report line holds none.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (cx.sink) cx.sink->BeginDiagnostic();
  // The marks start at -1, so the first report after ResetReportState always gets a header (0 >
  // -1), and later reports share that header until either count rises. Reports made with no source
  // file open get no header.
  if ((cx.ErrorLineCount > cx.headerErrorMark || cx.WarningLineCount > cx.headerWarningMark) &&
      SourceFileDepth(cx) > 0) {
    WriteSourceLineHeader(cx);
    cx.headerErrorMark = cx.ErrorLineCount;
    cx.headerWarningMark = cx.WarningLineCount;
  }
  WriteReportLine(cx, error ? "    ERROR: " + message : "    WARNING:  " + message, LineKind::Message);
  RecordDiagnostic(cx, message, error, word);
  // Only the last report of the line decides LineStatus: -1 after an error and +1 after a warning.
  cx.LineStatus = error ? -1 : 1;
}
}  // namespace

void SetReportSink(CompileContext& cx, ReportSink* sink) { cx.sink = sink; }
ReportSink* CurrentReportSink(CompileContext& cx) { return cx.sink; }

void ResetReportState(CompileContext& cx) {
  cx.ErrorLineCount = 0;
  cx.WarningLineCount = 0;
  cx.LineStatus = 0;
  // At -1 rather than 0, so that the first report of the run writes its header.
  cx.headerErrorMark = -1;
  cx.headerWarningMark = -1;
  cx.diagnostics.clear();
}

void WriteReportLine(CompileContext& cx, const std::string& text, LineKind kind) {
  // With no sink set, the line is dropped.
  if (cx.sink) cx.sink->AddReportLine(text, kind);
}

void ReportError(CompileContext& cx, const std::string& message) { Report(cx, message, true, -1); }
void ReportWarning(CompileContext& cx, const std::string& message) { Report(cx, message, false, -1); }
void ReportErrorAt(CompileContext& cx, int word, const std::string& message) { Report(cx, message, true, word); }
void ReportWarningAt(CompileContext& cx, int word, const std::string& message) { Report(cx, message, false, word); }

void ReportErrorOn(CompileContext& cx, const char* word, const std::string& message) {
  Report(cx, message, true, WordIndexOf(cx, word));
}
void ReportWarningOn(CompileContext& cx, const char* word, const std::string& message) {
  Report(cx, message, false, WordIndexOf(cx, word));
}

// Writes nothing to the sink and leaves the counts and LineStatus untouched; only the result sees
// this entry.
void RecordRunError(CompileContext& cx, const std::string& text) {
  Diagnostic d;
  d.message = text;
  cx.diagnostics.push_back(std::move(d));
}

void AppendEscaped(std::string& out, std::string_view word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : word) {
    // Bytes 32 through 127 pass unchanged. A tab (9) becomes \x09 and byte 200 becomes \xC8.
    if (c >= 32 && c <= 127) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\l";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += ' ';
}

std::string EscapeText(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 1);
  AppendEscaped(out, word);
  // Drops the trailing space that AppendEscaped always adds.
  out.pop_back();
  return out;
}

std::string Format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // vsnprintf consumes `args`, so a copy is kept for the second pass that runs when the text is
  // longer than the buffer.
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  std::string out;
  // A negative result from vsnprintf gives an empty string.
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) < sizeof buffer) {
    out.assign(buffer, static_cast<size_t>(n));
  } else {
    // Leaves room for the terminating NUL that vsnprintf writes, then trims it. Example: 600
    // characters resize to 601, are formatted, and shrink to 600.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, copy);
    out.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  return out;
}

}  // namespace kestrel
