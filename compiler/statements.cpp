#include "statements.h"

#include <cstring>
#include <string>

#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "symbol_table.h"

namespace kestrel {

int StatementStart = 0;
int BlockState = 0;
bool Handled = false;
int AbsorbedStatements = 0;
bool BreakMark = false;
bool WatchMark = false;
bool VerboseMode = false;

void ResetStatementState() {
  StatementStart = 0;
  BlockState = 0;
  Handled = false;
  AbsorbedStatements = 0;
  BreakMark = WatchMark = false;
}

void VerboseListing() {
  std::string line = Format("%5d ", CurrentSourceLine());
  for (int i = 0; i < WordCount; ++i) {
    line += EscapeText(Word(i));
    line += '|';
  }
  WriteReportLine(line);
  if constexpr (kConsole)
    WriteReportLine(Format("    refs= %d  syms=%d  objs=%d  procs=%d  lines=%d", RefCount, GlobalSymbolCount,
                           ObjectPosition, ProcedureCount, CodeLineCount));
  else
    WriteReportLine(Format("    refs= %d  syms=%d  objs=%d  procs=%d  absorbs=%d lines=%d", RefCount,
                           GlobalSymbolCount, ObjectPosition, ProcedureCount, AbsorbedStatements, CodeLineCount));
}

namespace {

bool Is(const char* keyword, const char* shortForm = nullptr) {
  const char* w = Word(StatementStart);
  return std::strcmp(w, keyword) == 0 || (shortForm && std::strcmp(w, shortForm) == 0);
}

// The word after the keyword, or nullptr when the statement has none.
const char* Operand(int offset = 1) {
  return StatementStart + offset < WordCount ? Word(StatementStart + offset) : nullptr;
}

void CompileLibPath() {
  const char* folder = Operand();
  if (!folder) {
    ReportError("Expecting a path for LIBPATH");
    return;
  }
  LibPathDir.assign(folder, std::min<size_t>(std::strlen(folder), 255));
}

void CompileLibrary() {
  const char* file = Operand();
  if (!file) {
    ReportError("Expecting a file name for LIBRARY");
    return;
  }
  if (IsRecordedFile(file)) return;
  if (OpenSourceFile(file, true) != 0) ReportError(Format("Could not locate file: %s", file));
}

void CompileInclude() {
  const char* file = Operand();
  if (!file) {
    ReportError("Expecting a file name for INCLUDE");
    return;
  }
  if (OpenSourceFile(file, !IsRecordedFile(file)) != 0) ReportError(Format("Could not locate file: %s", file));
}

}  // namespace

int CompileStatement() {
  StatementStart = 0;
  Handled = false;

  if (VerboseMode) VerboseListing();

  // Keyword branches that are anywhere statements.
  if (Is("REMARK", "REM")) {
    Handled = true;
  } else if (!kConsole && Is("LIBPATH")) {
    CompileLibPath();
    Handled = true;
  } else if (Is("LIBRARY", "LIB")) {
    CompileLibrary();
    Handled = true;
  } else if (Is("INCLUDE", "INC")) {
    CompileInclude();
    Handled = true;
  }

  if (!Handled && LineStatus == 0 && Word(0)[0] != '\0')
    ReportError("Illegal statement or expression outside block");
  return LineStatus;
}

}  // namespace kestrel
