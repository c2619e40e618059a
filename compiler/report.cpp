#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "profile.h"
#include "source_reader.h"
#include "statements.h"

namespace kestrel {

int ErrorLineCount = 0;
int WarningLineCount = 0;
int LineStatus = 0;

namespace {
ReportSink* g_sink = nullptr;
int g_headerErrorMark = -1;
int g_headerWarningMark = -1;
constexpr int kWrapColumn = 78;

bool IsSingleConnector(const char* w) {
  return w[0] != '\0' && w[1] == '\0' && std::strchr("()[]:@!|", w[0]) != nullptr;
}

// Writes the words of the current statement from `first`, wrapped at
// column 78; `line` holds the text written so far and `column` its column.
// The first line written is of kind `kind`, the later ones continue it.
void WriteWords(int first, std::string line, int column, LineKind kind) {
  bool lineHasWord = !line.empty();
  for (int i = first; i < WordCount; ++i) {
    const char* w = Word(i);
    const int len = static_cast<int>(std::strlen(w));
    const bool space = i > first && !IsSingleConnector(w) && !IsSingleConnector(Word(i - 1));
    if (lineHasWord && column + len > kWrapColumn) {
      WriteReportLine(line, kind);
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
  WriteReportLine(line, kind);
}

void WriteSourceLineHeader() {
  const char* path = CurrentSourcePath();
  if constexpr (kConsole) {
    // One console block: "name(line)  words..." with every word of the
    // statement and the line number counted from 1.
    std::string prefix = Format("%s(%d)  ", path, CurrentSourceLine());
    const int column = static_cast<int>(prefix.size());
    WriteWords(0, std::move(prefix), column, LineKind::Header);
  } else {
    WriteReportLine(Format("%s(%d) ", path, CurrentSourceLine() - 1), LineKind::Header);
    WriteWords(StatementStart, std::string(), 2, LineKind::HeaderMore);
  }
}

void Report(std::string message, bool error) {
  // A few message texts end in a line feed; a report line holds none.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (g_sink) g_sink->BeginDiagnostic();
  if ((ErrorLineCount > g_headerErrorMark || WarningLineCount > g_headerWarningMark) &&
      SourceFileDepth() > 0) {
    WriteSourceLineHeader();
    g_headerErrorMark = ErrorLineCount;
    g_headerWarningMark = WarningLineCount;
  }
  WriteReportLine(error ? "    ERROR: " + message : "    WARNING:  " + message, LineKind::Message);
  LineStatus = error ? -1 : 1;
}
}  // namespace

void SetReportSink(ReportSink* sink) { g_sink = sink; }
ReportSink* CurrentReportSink() { return g_sink; }

void ResetReportState() {
  ErrorLineCount = 0;
  WarningLineCount = 0;
  LineStatus = 0;
  g_headerErrorMark = -1;
  g_headerWarningMark = -1;
}

void WriteReportLine(const std::string& text, LineKind kind) {
  if (g_sink) g_sink->AddReportLine(text, kind);
}

void ReportError(const std::string& message) { Report(message, true); }
void ReportWarning(const std::string& message) { Report(message, false); }

std::string EscapeText(std::string_view word) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(word.size());
  for (unsigned char c : word) {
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
  return out;
}

std::string Format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) < sizeof buffer) {
    out.assign(buffer, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, copy);
    out.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  return out;
}

}  // namespace kestrel
