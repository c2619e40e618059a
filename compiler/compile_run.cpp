#include "compile_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backend.h"
#include "compile_context.h"
#include "constants.h"
#include "kit_paths.h"
#include "object_stream.h"
#include "procedures.h"
#include "profile.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

// Code from `position` on was taken back (a PROTOTYPE drops the LOCAL
// code of its header): the lines recorded there hold no code of their own
// any more, so nothing is checked at their addresses.
void ForgetLineDepthsFrom(CompileContext& cx, int position) {
  for (int i = 0; i < cx.CodeLineCount && i < kMaxLineAddresses; ++i)
    if (cx.LineAddressTable[i] >= position) cx.LineDepthTable[i].Slots = kDepthUnchecked;
}

// Writes the temporary file's text and closes it (a check run's writer
// keeps nothing).
void CloseTempFile(CompileContext& cx) {
  if (!cx.TempFile) return;
  cx.TempFile->Write(cx.TempText);
  cx.TempFile->Close();
  cx.TempFile.reset();
}

bool IsSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

void ShowCounts(CompileContext& cx, void (ReportSink::*show)(int), int count) {
  if (!cx.Console)
    if (ReportSink* sink = CurrentReportSink(cx)) (sink->*show)(count);
}

void CountErrorLine(CompileContext& cx) {
  ++cx.ErrorLineCount;
  cx.runResult = -1;
  ShowCounts(cx, &ReportSink::ShowErrorCount, cx.ErrorLineCount);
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
void EmitStaticImage(CompileContext& cx) {
  int address = cx.LowBound;
  while (address < cx.StaticNext) {
    int object = -1;
    for (int i = 0; i < cx.DataObjectCount && object < 0; ++i)
      if (cx.DataObjects[i].Address == address && cx.DataObjects[i].ElementCount > 0) object = i;
    if (object < 0) {  // a byte that no data object covers keeps the image aligned
      EmitByte(cx, 0);
      ++address;
      continue;
    }
    const DataObject& d = cx.DataObjects[object];
    const int size = ImageElementSize(d.TypeNumber);
    for (int e = 0; e < d.ElementCount; ++e) {
      const int slot = d.InitIndex + e;
      const bool known = d.TypeNumber == 1 || d.TypeNumber == 2 || d.TypeNumber == 10 || d.TypeNumber == 4 ||
                         d.TypeNumber == 28;
      const bool valid = known && slot >= 0 && slot < cx.InitCount;
      const std::uint64_t v = valid ? static_cast<std::uint32_t>(cx.InitValues[slot]) : 0u;
      if (valid && size == 2 && cx.InitIsAddress[slot]) AddRelocation(cx, cx.ObjectPosition);
      for (int b = 0; b < size; ++b) EmitByte(cx, static_cast<std::uint8_t>(v >> (8 * b)));
      address += size;
    }
  }
}

// The input ended inside a block: its end statement is missing.  Reported
// against the primary file's last line, which the reader keeps open.
void ReportBlockOpenAtEnd(CompileContext& cx) {
  const char* missing = nullptr;
  switch (cx.BlockState) {
    case kOutsideBlocks:
      return;
    case kOperationHeader:
    case kOperationBody:
      missing = "ENDOPERATION";
      break;
    case kFunctionHeader: case kFunctionBody: missing = "ENDFUNCTION"; break;
    case kRecordBlock:
      missing = "ENDRECORD";
      break;
    default: missing = "ENDASM"; break;
  }
  cx.LineStatus = 0;
  ClearStatement(cx);
  ReportError(cx, Format("End of source reached inside a block: %s missing", missing));
  if (cx.LineStatus < 0) CountErrorLine(cx);
}

}  // namespace

void ResetRunState(CompileContext& cx) {
  ResetReportState(cx);
  ResetSourceReader(cx);
  ResetConstants(cx);
  ResetSymbolTables(cx);
  ResetObjectStream(cx);
  ResetStatementState(cx);
  cx.definitions.clear();
  cx.references.clear();
  cx.LowBound = 0;
  cx.StaticNext = 0;
  cx.EepromSize = 8192;
  cx.AllocateBase = 0;
}

FileNames DeriveFileNames(const std::string& hostPath, Profile profile) {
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
  if (profile == Profile::Console) {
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
  n.mapFile = n.baseName + ".map";
  n.tempFile = n.baseName + ".tmp";
  return n;
}

int CreateStartup(CompileContext& cx) {
  int result = 0;
  // A counted failure: its report line, also kept for the result.
  auto failCounted = [&](const char* text) {
    WriteReportLine(cx, text);
    RecordRunError(cx, text);
    CountErrorLine(cx);
    result = -1;
  };
  // 1. The vector to __STARTUP gives the STARTUP code its address.
  const int startup = FindSymbol(cx, 1, "__STARTUP", KindLabel);
  if (startup < 0) {
    failCounted(cx.Console ? "STARTUP not created; VECTOR to '__STARTUP' missing"
                           : "Error: STARTUP not created; VECTOR to '__STARTUP' missing");
  } else {
    DefineLabel(cx, startup);
  }

  // 2. The static memory image.
  const int staticSize = cx.StaticNext - cx.LowBound;
  if (staticSize > 0) {
    EmitInternalToken(cx, TokStaticInit);
    EmitByte(cx, static_cast<std::uint8_t>(staticSize & 0xFF));
  }
  if (!cx.Console && cx.HighBound < cx.StaticNext) {
    WriteReportLine(cx, Format("Error: STATIC Memory Usage: %d Bytes Exceeds Capacity of %d", staticSize,
                               cx.HighBound - cx.LowBound));
    result = -1;
  } else {
    if (!cx.Console) WriteReportLine(cx, Format("STATIC Memory Usage: %d Bytes", staticSize));
    EmitStaticImage(cx);
  }

  // 3.-5. The long jump to MAIN.
  const int main = FindSymbol(cx, 0, "MAIN", KindLabel | KindCallable);
  if (main < 0) {
    failCounted("STARTUP not created; no MAIN could be found");
    return result;
  }
  int chosen = -1;
  for (int p = cx.SymbolTable[main].Info; p >= 0 && p < cx.ProcedureCount; p = cx.Procedures[p].NextSameName) {
    if (TakesNoArguments(cx.Procedures[p]) && cx.Procedures[p].ReturnTypeNumber == 0) {
      chosen = p;
      break;
    }
  }
  if (chosen < 0) {
    failCounted(cx.Console ? "STARTUP not created; MAIN must have no arguments or return value"
                           : "STARTUP not created; MAIN must have no return value and no arguments");
    return result;
  }
  EmitInternalToken(cx, TokLongJump);
  AddProcRef(cx, chosen, RefLabel);
  WriteReportLine(cx, "STARTUP code created");
  return result;
}

int CompilePhase(CompileContext& cx) {
  ShowCounts(cx, &ReportSink::ShowLineCount, 0);
  ShowCounts(cx, &ReportSink::ShowErrorCount, 0);
  ShowCounts(cx, &ReportSink::ShowWarningCount, 0);

  cx.runResult = 0;
  cx.TempFile = cx.outputs->Create(cx.RunFiles.tempFile);
  cx.TempText.clear();
  cx.TempOpen = true;
  cx.TempStreamed = cx.TempFile && cx.outputs->CanReadBack();
  if (!cx.TempFile) {
    WriteReportLine(cx, "ERROR: Unable to Open Temporary File");
    cx.runResult = -1;
  }
  ResetRunState(cx);
  cx.SourceDir = cx.RunFiles.sourceDir;
  cx.DefaultLibraryDir = volmar::KitLibraryDir();

  const char* primary = cx.Console ? cx.RunFiles.primaryPath.c_str() : cx.RunFiles.sourceName.c_str();
  if (OpenSourceFile(cx, primary, false) != 0) {
    const int err = errno;
    WriteReportLine(cx, Format("Primary source file '%s' can not be found", cx.RunFiles.primaryPath.c_str()));
    WriteReportLine(cx, cx.Console ? Format("%d", err) : Format("System Error Number: %d", err));
    CloseTempFile(cx);
    return -1;
  }
  WriteReportLine(cx, Format("Primary source file '%s' opened successfully", primary));

  if (!cx.Console) {
    const int trap = AddSymbol(cx, false, "asm_int_trap", KindAsmLabel, static_cast<std::int32_t>(kPlaceholder));
    if (trap >= 0) AddAsmRef(cx, trap, kAsmFirstWord);
  }

  for (;;) {
    cx.LineStatus = 0;  // reading reports count for the statement they belong to
    if (ReadStatement(cx) < 0) break;
    const LineSource source{LineSourceFileIndex(cx, CurrentSourcePath(cx)), CurrentSourceLine(cx)};
    // The line's text for the temporary file, taken before DEFINE
    // replacement; kept only when the line makes code.
    const size_t tempLineStart = cx.TempText.size();
    cx.TempText += ' ';
    for (int i = 0; i < cx.WordCount; ++i) AppendEscaped(cx.TempText, Word(cx, i));
    cx.TempText += '\n';
    cx.BreakMark = cx.WatchMark = cx.GosubLine = false;
    LineDepth depth = FrameDepthAtLineStart(cx);
    const int positionBefore = cx.ObjectPosition;
    CompileStatement(cx);
    if (cx.LineStatus != 0) {
      if (cx.LineStatus < 1) {
        CountErrorLine(cx);
      } else {
        ++cx.WarningLineCount;
        ShowCounts(cx, &ReportSink::ShowWarningCount, cx.WarningLineCount);
      }
    }
    if (cx.CodeLineCount % 10 == 0) ShowCounts(cx, &ReportSink::ShowLineCount, cx.CodeLineCount);
    if (cx.ObjectPosition > cx.LineStartMark && cx.CodeLineCount < kMaxLineAddresses) {
      if (cx.BreakMark) cx.TempText[tempLineStart] = '+';
      depth.Gosub = cx.GosubLine;
      if (cx.KeepLineTables) {
        cx.LineDepthTable[cx.CodeLineCount] = depth;
        cx.LineSourceTable[cx.CodeLineCount] = source;
      }
      cx.LineAddressTable[cx.CodeLineCount++] = cx.LineStartMark;
    } else {
      cx.TempText.resize(tempLineStart);
      if (cx.ObjectPosition < positionBefore && cx.KeepLineTables) ForgetLineDepthsFrom(cx, cx.ObjectPosition);
    }
    if (cx.TempStreamed && !cx.TempText.empty()) {
      cx.TempFile->Write(cx.TempText);
      cx.TempText.clear();
    }
    cx.LineStartMark = cx.ObjectPosition;
  }

  ReportBlockOpenAtEnd(cx);
  ResetSourceReader(cx);  // closes the primary file: later reports carry no header
  if (cx.TempStreamed) ReleaseSourceTexts(cx);  // the symbol file phase reads the temporary file back
  cx.Segments[cx.CurrentSegment].End = cx.ObjectPosition;
  if (!cx.Console && cx.ObjectPosition > cx.Segments[cx.CurrentSegment].MaxEnd)
    ReportError(cx, "Previous SEGMENT exceeded maximum size specified.");
  ShowCounts(cx, &ReportSink::ShowLineCount, cx.CodeLineCount);

  if (cx.runResult == 0) {
    cx.LineStatus = 0;
    if (CreateStartup(cx) != 0) cx.runResult = -1;
    if (cx.LineStatus < 0) CountErrorLine(cx);  // a token the processor lacks
    if (cx.runResult == 0) {
      WriteDataSymbolBlock(cx);
      cx.Segments[cx.CurrentSegment].End = cx.ObjectPosition;
    }
  }
  CloseTempFile(cx);
  if (cx.VerboseMode) DumpSymbolTree(cx);
  return cx.runResult;
}

namespace {

// The run's options into the context.
void TakeOptions(CompileContext& cx, const CompileOptions& options, ReportSink& sink, OutputWriter& outputs) {
  SetReportSink(cx, &sink);
  cx.Console = options.profile == Profile::Console;
  cx.RunFiles = DeriveFileNames(options.primaryPath, options.profile);
  cx.OptimizeAssignments = cx.Console ? true : options.optimizeAssignments;
  cx.VerboseMode = options.verbose;
  cx.recordReferences = options.recordReferences;
  cx.DescribeProgram = options.describeProgram || options.writeLineMap;
  cx.KeepLineTables = cx.DescribeProgram || options.writeLineDepths;
  cx.sources = options.sources;
  cx.outputs = &outputs;
}

// The phases after a successful compile phase, each with its result line;
// false when one failed.
bool RunLaterPhases(CompileContext& cx, const CompileOptions& options) {
  WriteReportLine(cx, Format("COMPILE Phase Successful: %d WARNING lines", cx.WarningLineCount), LineKind::Phase);
  bool ok = true;
  if (options.optimizeJumps) {
    const int shortened = OptimizePhase(cx);
    if (shortened < 0) {
      if (!cx.Console) WriteReportLine(cx, "OPTIMIZE Phase UnSuccessful", LineKind::Phase);
      ok = false;
    } else {
      WriteReportLine(cx, Format("OPTIMIZE Phase Successful: %d jumps optimized", shortened), LineKind::Phase);
    }
  } else {
    WriteReportLine(cx, "OPTIMIZATION Phase Skipped", LineKind::Phase);
  }
  if (ok && (ok = LinkPhase(cx) == 0)) WriteReportLine(cx, "LINK Phase Completed Successfully", LineKind::Phase);
  if (ok && (ok = GenerateCodePhase(cx) == 0))
    WriteReportLine(cx, "GENERATE CODE Phase Completed Successfully", LineKind::Phase);
  if (ok && (ok = GenerateSymbolFilePhase(cx) == 0))
    WriteReportLine(cx, "GENERATE SYMBOL FILE Phase Completed Successfully", LineKind::Phase);
  if (ok && options.writeLineDepths) ok = WriteLineDepthFile(cx) == 0;
  return ok;
}

// What the run leaves for its caller.
void TakeResult(CompileContext& cx, CompileResult& result) {
  result.errorLines = cx.ErrorLineCount;
  result.warningLines = cx.WarningLineCount;
  if (result.errorLines > 0) result.failed = true;
  result.codeLines = cx.CodeLineCount;
  result.diagnostics = std::move(cx.diagnostics);
  cx.diagnostics.clear();
  result.sourceFiles.assign(cx.LineSourceFiles, cx.LineSourceFiles + cx.LineSourceFileCount);
  const int lines = !cx.DescribeProgram                    ? 0
                    : cx.CodeLineCount < kMaxLineAddresses ? cx.CodeLineCount
                                                           : kMaxLineAddresses;
  result.lines.resize(static_cast<size_t>(lines));
  for (int n = 0; n < lines; ++n) {
    LineOrigin& o = result.lines[static_cast<size_t>(n)];
    const LineDepth& d = cx.LineDepthTable[n];
    o.address = cx.LineAddressTable[n];
    o.file = cx.LineSourceTable[n].File;
    o.line = cx.LineSourceTable[n].Line;
    o.depthSlots = d.Slots;
    o.depthBytes = d.Bytes;
    o.gosub = d.Gosub;
  }
  TakeDefinitions(cx, result);
  cx.sources = nullptr;
  cx.outputs = nullptr;
  SetReportSink(cx, nullptr);
}

}  // namespace

// The line map beside the token and symbol files (a debugger's; the
// report says nothing of it, and a map that cannot be written is left out).
void WriteLineMap(const CompileResult& result, OutputWriter& outputs, bool console) {
  if (std::unique_ptr<OutputFile> out = outputs.Create(result.files.mapFile)) {
    out->Write(volmar::LineMapText(MapOf(result, console ? "console" : "full")));
    out->Close();
  }
}

CompileResult CompileRun(CompileContext& cx, const CompileOptions& options, ReportSink& sink) {
  DiskOutputs disk;
  OutputWriter& outputs = options.outputs ? *options.outputs : disk;
  TakeOptions(cx, options, sink, outputs);
  CompileResult result;
  if (CompilePhase(cx) != 0) {
    result.failed = true;
    WriteReportLine(
        cx,
        Format("ERROR: Compile unsuccessful: %d ERROR and %d WARNING lines", cx.ErrorLineCount, cx.WarningLineCount),
        LineKind::Phase);
  } else {
    result.failed = !RunLaterPhases(cx, options);
    result.codeSize = cx.CodeSize;
  }
  cx.outputs->Remove(cx.RunFiles.tempFile);
  result.files = cx.RunFiles;
  TakeResult(cx, result);
  if (!result.failed && options.writeLineMap) WriteLineMap(result, outputs, options.profile == Profile::Console);
  if (!options.describeProgram) {  // described for the map only
    result.lines.clear();
    result.definitions.clear();
  }
  return result;
}

}  // namespace kestrel
