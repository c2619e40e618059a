#include "compile_run.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "backend.h"
#include "constants.h"
#include "kit_paths.h"
#include "object_stream.h"
#include "procedures.h"
#include "profile.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

int HighBound = 128;
int AssemblySize = 512;
int CodeSpace = 65535;
int DlSpeed = 0;
int RegImage = 0;
int ConsoleIn = 0;
int LowBound = 0;
int StaticNext = 0;
int EepromSize = 8192;
int AllocateBase = 0;
bool OptimizeAssignments = true;
FileNames RunFiles;
std::FILE* TempFile = nullptr;

namespace {

int g_runResult = 0;

// Code from `position` on was taken back (a PROTOTYPE drops the LOCAL
// code of its header): the lines recorded there hold no code of their own
// any more, so nothing is checked at their addresses.
void ForgetLineDepthsFrom(int position) {
  for (int i = 0; i < CodeLineCount && i < kMaxLineAddresses; ++i)
    if (LineAddressTable[i] >= position) LineDepthTable[i].Slots = kDepthUnchecked;
}

bool IsSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

void ShowCounts(void (ReportSink::*show)(int), int count) {
  if constexpr (!kConsole)
    if (ReportSink* sink = CurrentReportSink()) (sink->*show)(count);
}

void CountErrorLine() {
  ++ErrorLineCount;
  g_runResult = -1;
  ShowCounts(&ReportSink::ShowErrorCount, ErrorLineCount);
}

// Bytes one element of a static data object takes in the image: as its
// type number says for the five known types, else ((type - 1) mod 8) + 1,
// and at least one so that the address walk always advances.
int ImageElementSize(int type) {
  switch (type) {
    case 1: return 1;
    case 2: case 10: return 2;
    case 4: case 28: return 4;
    default: {
      const int size = ((type - 1) % 8) + 1;
      return size > 0 ? size : 1;
    }
  }
}

// Emits the static memory image from LowBound up to StaticNext.
void EmitStaticImage() {
  int address = LowBound;
  while (address < StaticNext) {
    int object = -1;
    for (int i = 0; i < DataObjectCount && object < 0; ++i)
      if (DataObjects[i].Address == address && DataObjects[i].ElementCount > 0) object = i;
    if (object < 0) {  // a byte that no data object covers keeps the image aligned
      EmitByte(0);
      ++address;
      continue;
    }
    const DataObject& d = DataObjects[object];
    const int size = ImageElementSize(d.TypeNumber);
    for (int e = 0; e < d.ElementCount; ++e) {
      const int slot = d.InitIndex + e;
      const bool known = d.TypeNumber == 1 || d.TypeNumber == 2 || d.TypeNumber == 10 || d.TypeNumber == 4 ||
                         d.TypeNumber == 28;
      const bool valid = known && slot >= 0 && slot < InitCount;
      const std::uint64_t v = valid ? static_cast<std::uint32_t>(InitValues[slot]) : 0u;
      if (valid && size == 2 && InitIsAddress[slot]) AddRelocation(ObjectPosition);
      for (int b = 0; b < size; ++b) EmitByte(static_cast<std::uint8_t>(v >> (8 * b)));
      address += size;
    }
  }
}

// The input ended inside a block: its end statement is missing.  Reported
// against the primary file's last line, which the reader keeps open.
void ReportBlockOpenAtEnd() {
  const char* missing = nullptr;
  switch (BlockState) {
    case 0: return;
    case 1: case -1: missing = "ENDOPERATION"; break;
    case kFunctionHeader: case kFunctionBody: missing = "ENDFUNCTION"; break;
    case 4: missing = "ENDRECORD"; break;
    default: missing = "ENDASM"; break;
  }
  LineStatus = 0;
  ClearStatement();
  ReportError(Format("End of source reached inside a block: %s missing", missing));
  if (LineStatus < 0) CountErrorLine();
}

}  // namespace

void ResetRunState() {
  ResetReportState();
  ResetSourceReader();
  ResetConstants();
  ResetSymbolTables();
  ResetObjectStream();
  ResetStatementState();
  LowBound = 0;
  StaticNext = 0;
  EepromSize = 8192;
  AllocateBase = 0;
}

FileNames DeriveFileNames(const std::string& hostPath) {
  FileNames n;
  std::string path = hostPath.substr(0, 255);
  const int len = static_cast<int>(path.size());
  int dot = -1;
  int sep = -1;
  // The first two characters may be a drive ("C:"): they are never taken
  // as a folder end.  A dot in the second place still marks the
  // extension, so that a one-letter name such as p.bas keeps it.
  for (int i = len - 1; i >= 1; --i) {
    if (i >= 2 && IsSeparator(path[i])) {
      sep = i;
      break;
    }
    if (path[i] == '.' && dot < 0) dot = i;
  }
  const int baseEnd = dot >= 0 ? dot : len;
  n.baseName = path.substr(static_cast<size_t>(sep + 1), static_cast<size_t>(baseEnd - sep - 1));
  if (dot < 0) path = (path + ".bas").substr(0, 255);
  n.primaryPath = path;
  if constexpr (kConsole) {
    // The primary file is opened by the whole name as given (no search
    // folders).
    n.sourceName = path;
  } else {
    n.sourceDir = sep >= 0 ? path.substr(0, static_cast<size_t>(sep) + 1) : std::string();
    n.sourceName = n.baseName + ".bas";
  }
  // The outputs go to the current directory.
  n.tokenFile = n.baseName + ".tkn";
  n.symbolFile = n.baseName + ".sym";
  n.lineDepthFile = n.baseName + ".stk";
  n.tempFile = n.baseName + ".tmp";
  return n;
}

int CreateStartup() {
  int result = 0;
  auto failCounted = [&] {
    CountErrorLine();
    result = -1;
  };
  // 1. The vector to __STARTUP gives the STARTUP code its address.
  const int startup = FindSymbol(1, "__STARTUP", KindLabel);
  if (startup < 0) {
    WriteReportLine(kConsole ? "STARTUP not created; VECTOR to '__STARTUP' missing"
                             : "Error: STARTUP not created; VECTOR to '__STARTUP' missing");
    failCounted();
  } else {
    DefineLabel(startup);
  }

  // 2. The static memory image.
  const int staticSize = StaticNext - LowBound;
  if (staticSize > 0) {
    EmitInternalToken(TokStaticInit);
    EmitByte(static_cast<std::uint8_t>(staticSize & 0xFF));
  }
  if (!kConsole && HighBound < StaticNext) {
    WriteReportLine(Format("Error: STATIC Memory Usage: %d Bytes Exceeds Capacity of %d", staticSize,
                           HighBound - LowBound));
    result = -1;
  } else {
    if constexpr (!kConsole) WriteReportLine(Format("STATIC Memory Usage: %d Bytes", staticSize));
    EmitStaticImage();
  }

  // 3.-5. The long jump to MAIN.
  const int main = FindSymbol(0, "MAIN", KindLabel | KindCallable);
  if (main < 0) {
    WriteReportLine("STARTUP not created; no MAIN could be found");
    failCounted();
    return result;
  }
  int chosen = -1;
  for (int p = SymbolTable[main].Info; p >= 0 && p < ProcedureCount; p = Procedures[p].NextSameName) {
    if (Procedures[p].ParamCount == 0 && Procedures[p].ReturnTypeNumber == 0) {
      chosen = p;
      break;
    }
  }
  if (chosen < 0) {
    WriteReportLine(kConsole ? "STARTUP not created; MAIN must have no arguments or return value"
                             : "STARTUP not created; MAIN must have no return value and no arguments");
    failCounted();
    return result;
  }
  EmitInternalToken(TokLongJump);
  AddProcRef(chosen, RefLabel);
  WriteReportLine("STARTUP code created");
  return result;
}

int CompilePhase() {
  ShowCounts(&ReportSink::ShowLineCount, 0);
  ShowCounts(&ReportSink::ShowErrorCount, 0);
  ShowCounts(&ReportSink::ShowWarningCount, 0);

  g_runResult = 0;
  TempFile = std::fopen(RunFiles.tempFile.c_str(), "w");
  if (!TempFile) {
    WriteReportLine("ERROR: Unable to Open Temporary File");
    g_runResult = -1;
  }
  ResetRunState();
  SourceDir = RunFiles.sourceDir;
  DefaultLibraryDir = volmar::KitLibraryDir();

  const char* primary = kConsole ? RunFiles.primaryPath.c_str() : RunFiles.sourceName.c_str();
  if (OpenSourceFile(primary, false) != 0) {
    const int err = errno;
    WriteReportLine(Format("Primary source file '%s' can not be found", RunFiles.primaryPath.c_str()));
    WriteReportLine(kConsole ? Format("%d", err) : Format("System Error Number: %d", err));
    if (TempFile) std::fclose(TempFile);
    TempFile = nullptr;
    return -1;
  }
  WriteReportLine(Format("Primary source file '%s' opened successfully", primary));

  if constexpr (!kConsole) {
    const int trap = AddSymbol(false, "asm_int_trap", KindAsmLabel, static_cast<std::int32_t>(kPlaceholder));
    if (trap >= 0) AddAsmRef(trap, kAsmFirstWord);
  }

  std::string tempLine;
  for (;;) {
    LineStatus = 0;  // reading reports count for the statement they belong to
    if (ReadStatement() < 0) break;
    const LineSource source{LineSourceFileIndex(CurrentSourcePath()), CurrentSourceLine()};
    tempLine.clear();
    for (int i = 0; i < WordCount; ++i) {
      tempLine += EscapeText(Word(i));
      tempLine += ' ';
    }
    BreakMark = WatchMark = GosubLine = false;
    LineDepth depth = FrameDepthAtLineStart();
    const int positionBefore = ObjectPosition;
    CompileStatement();
    if (LineStatus != 0) {
      if (LineStatus < 1) {
        CountErrorLine();
      } else {
        ++WarningLineCount;
        ShowCounts(&ReportSink::ShowWarningCount, WarningLineCount);
      }
    }
    if (CodeLineCount % 10 == 0) ShowCounts(&ReportSink::ShowLineCount, CodeLineCount);
    if (ObjectPosition > LineStartMark && CodeLineCount < kMaxLineAddresses) {
      if (TempFile) std::fprintf(TempFile, BreakMark ? "+%s\n" : " %s\n", tempLine.c_str());
      depth.Gosub = GosubLine;
      LineDepthTable[CodeLineCount] = depth;
      LineSourceTable[CodeLineCount] = source;
      LineAddressTable[CodeLineCount++] = LineStartMark;
    } else if (ObjectPosition < positionBefore) {
      ForgetLineDepthsFrom(ObjectPosition);
    }
    LineStartMark = ObjectPosition;
  }

  ReportBlockOpenAtEnd();
  ResetSourceReader();  // closes the primary file: later reports carry no header
  Segments[CurrentSegment].End = ObjectPosition;
  if (!kConsole && ObjectPosition > Segments[CurrentSegment].MaxEnd)
    ReportError("Previous SEGMENT exceeded maximum size specified.");
  ShowCounts(&ReportSink::ShowLineCount, CodeLineCount);

  if (g_runResult == 0) {
    LineStatus = 0;
    if (CreateStartup() != 0) g_runResult = -1;
    if (LineStatus < 0) CountErrorLine();  // a token the processor lacks
    if (g_runResult == 0) {
      WriteDataSymbolBlock();
      Segments[CurrentSegment].End = ObjectPosition;
    }
  }
  if (TempFile) std::fclose(TempFile);
  TempFile = nullptr;
  if (VerboseMode) DumpSymbolTree();
  return g_runResult;
}

CompileResult CompileRun(const CompileOptions& options, ReportSink& sink) {
  SetReportSink(&sink);
  RunFiles = DeriveFileNames(options.primaryPath);
  OptimizeAssignments = kConsole ? true : options.optimizeAssignments;
  VerboseMode = options.verbose;
  CompileResult result;

  if (CompilePhase() != 0) {
    result.failed = true;
    WriteReportLine(Format("ERROR: Compile unsuccessful: %d ERROR and %d WARNING lines", ErrorLineCount,
                           WarningLineCount),
                    LineKind::Phase);
  } else {
    WriteReportLine(Format("COMPILE Phase Successful: %d WARNING lines", WarningLineCount), LineKind::Phase);
    bool ok = true;
    if (options.optimizeJumps) {
      const int shortened = OptimizePhase();
      if (shortened < 0) {
        if constexpr (!kConsole) WriteReportLine("OPTIMIZE Phase UnSuccessful", LineKind::Phase);
        ok = false;
      } else {
        WriteReportLine(Format("OPTIMIZE Phase Successful: %d jumps optimized", shortened), LineKind::Phase);
      }
    } else {
      WriteReportLine("OPTIMIZATION Phase Skipped", LineKind::Phase);
    }
    if (ok && (ok = LinkPhase() == 0)) WriteReportLine("LINK Phase Completed Successfully", LineKind::Phase);
    if (ok && (ok = GenerateCodePhase() == 0))
      WriteReportLine("GENERATE CODE Phase Completed Successfully", LineKind::Phase);
    if (ok && (ok = GenerateSymbolFilePhase() == 0))
      WriteReportLine("GENERATE SYMBOL FILE Phase Completed Successfully", LineKind::Phase);
    if (ok && options.writeLineDepths) ok = WriteLineDepthFile() == 0;
    result.failed = !ok;
  }
  ::unlink(RunFiles.tempFile.c_str());
  result.errorLines = ErrorLineCount;
  result.warningLines = WarningLineCount;
  if (result.errorLines > 0) result.failed = true;
  return result;
}

}  // namespace kestrel
