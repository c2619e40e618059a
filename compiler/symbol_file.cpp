// The symbol file: the temporary file's line texts with the final address
// of each code line in front, BREAK marks, and the global data symbols
// with their type letters, RAM addresses and WATCH marks; and the line
// depth file for the virtual module's stack check.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "backend.h"
#include "compile_context.h"
#include "compile_run.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

constexpr size_t kWritePiece = 65536;  // bytes of an output file handed over at a time

char TypeLetter(const CompileContext& cx, int typeNumber) {
  if (cx.Console) {
    if (typeNumber == 1) return 'B';
    if (typeNumber == 3) return 'L';
    return 'W';
  } else {
    switch (typeNumber) {
      case 1: return 'B';
      case 4: return 'L';
      case 28: return 'F';
      default: return 'W';
    }
  }
}

}  // namespace

void WriteDataSymbolBlock(CompileContext& cx) {
  if (!cx.TempFile) return;
  cx.TempText += "#Global Data Symbols\n";
  for (int s = 0; s < cx.GlobalSymbolCount; ++s) {
    const SymbolEntry& e = cx.SymbolTable[s];
    const std::uint32_t kind = e.Kind;
    if (kind != KindVariable && kind != (KindVariable | KindAlias)) continue;
    if (e.Info < 0 || e.Info >= cx.DataObjectCount) continue;
    const DataObject& d = cx.DataObjects[e.Info];
    cx.TempText += Format(d.WatchMark ? "#+%c%2.2hX %s\n" : "#%c%2.2hX %s\n", TypeLetter(cx, d.TypeNumber),
                          static_cast<unsigned short>(d.Address), e.Name);
  }
}

int GenerateSymbolFilePhase(CompileContext& cx) {
  bool failed = false;
  std::unique_ptr<OutputFile> out = cx.outputs->Create(cx.RunFiles.symbolFile);
  if (!out) {
    WriteReportLine(cx, "ERROR: Unable to Create Symbol File");
    failed = true;
  }
  // The temporary file's text is read back from memory: it is there
  // whenever this run's compile phase made it.
  if (!cx.TempOpen) {
    WriteReportLine(cx, "ERROR: Unable to Re-open Temporary File");
    failed = true;
  }
  std::string readBack;
  if (!failed && cx.TempStreamed && !cx.outputs->ReadBack(cx.RunFiles.tempFile, readBack)) {
    WriteReportLine(cx, "ERROR: Unable to Re-open Temporary File");
    failed = true;
  }
  if (failed) return -1;
  const std::string& text = cx.TempStreamed ? readBack : cx.TempText;
  // Written in pieces of about kWritePiece bytes, never the whole file at once.
  std::string symbols;
  symbols.reserve(kWritePiece + 512);
  int n = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, end - start);
    start = end;
    if (line[0] == '#') {
      symbols.append(line.substr(1));
      continue;
    }
    // Every code line has its entry; one beyond the table shows 0000.
    const int address = n < cx.CodeLineCount && n < kMaxLineAddresses ? cx.LineAddressTable[n] : 0;
    // "%4.4hX " (and "+" before it on a BREAK line), written directly.
    static constexpr char kHex[] = "0123456789ABCDEF";
    const unsigned a = static_cast<unsigned short>(address);
    if (line[0] == '+') symbols += '+';
    const char head[5] = {kHex[(a >> 12) & 15], kHex[(a >> 8) & 15], kHex[(a >> 4) & 15], kHex[a & 15], ' '};
    symbols.append(head, sizeof head);
    symbols.append(line.substr(1));
    ++n;
    if (symbols.size() >= kWritePiece) {
      out->Write(symbols);
      symbols.clear();
    }
  }
  out->Write(symbols);
  out->Close();
  return 0;
}

int WriteLineDepthFile(CompileContext& cx) {
  std::unique_ptr<OutputFile> out = cx.outputs->Create(cx.RunFiles.lineDepthFile);
  if (!out) {
    WriteReportLine(cx, "ERROR: Unable to Create Line Depth File");
    return -1;
  }
  std::string text = "; stack depths at line starts: address, slots and bytes above the frame base\n";
  const int lines = cx.CodeLineCount < kMaxLineAddresses ? cx.CodeLineCount : kMaxLineAddresses;
  for (int n = 0; n < lines; ++n) {
    const LineDepth& d = cx.LineDepthTable[n];
    if (d.Slots == kDepthUnchecked) continue;
    text += Format("%4.4X %d %d%s\n", static_cast<unsigned>(cx.LineAddressTable[n]) & 0xFFFFu, d.Slots, d.Bytes,
                   d.Gosub ? " GOSUB" : "");
  }
  out->Write(text);
  if (!out->Close()) {
    WriteReportLine(cx, "ERROR: Unable to Write Line Depth File");
    return -1;
  }
  return 0;
}

}  // namespace kestrel
