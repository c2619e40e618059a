// The symbol file: the temporary file's line texts with the final address
// of each code line in front, BREAK marks, and the global data symbols
// with their type letters, RAM addresses and WATCH marks; and the line
// depth file for the virtual module's stack check.
#include <cstdio>
#include <string>

#include "backend.h"
#include "compile_run.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

char TypeLetter(int typeNumber) {
  if constexpr (kConsole) {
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

// Reads one whole line with its line end; false at the end of the file.
bool ReadLine(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

}  // namespace

void WriteDataSymbolBlock() {
  if (!TempFile) return;
  std::fputs("#Global Data Symbols\n", TempFile);
  for (int s = 0; s < GlobalSymbolCount; ++s) {
    const SymbolEntry& e = SymbolTable[s];
    const std::uint32_t kind = e.Kind;
    if (kind != KindVariable && kind != (KindVariable | KindAlias)) continue;
    if (e.Info < 0 || e.Info >= DataObjectCount) continue;
    const DataObject& d = DataObjects[e.Info];
    std::fprintf(TempFile, d.WatchMark ? "#+%c%2.2hX %s\n" : "#%c%2.2hX %s\n", TypeLetter(d.TypeNumber),
                 static_cast<unsigned short>(d.Address), e.Name);
  }
}

int GenerateSymbolFilePhase() {
  bool failed = false;
  std::FILE* out = std::fopen(RunFiles.symbolFile.c_str(), "w");
  if (!out) {
    WriteReportLine("ERROR: Unable to Create Symbol File");
    failed = true;
  }
  std::FILE* in = std::fopen(RunFiles.tempFile.c_str(), "r");
  if (!in) {
    WriteReportLine("ERROR: Unable to Re-open Temporary File");
    failed = true;
  }
  if (!failed) {
    std::string line;
    int n = 0;
    while (ReadLine(in, line)) {
      if (line[0] == '#') {
        std::fwrite(line.data() + 1, 1, line.size() - 1, out);
        continue;
      }
      // Every code line has its entry; one beyond the table shows 0000.
      const int address = n < CodeLineCount && n < kMaxLineAddresses ? LineAddressTable[n] : 0;
      std::fprintf(out, line[0] == '+' ? "+%4.4hX " : "%4.4hX ", static_cast<unsigned short>(address));
      std::fwrite(line.data() + 1, 1, line.size() - 1, out);
      ++n;
    }
  }
  if (out) std::fclose(out);
  if (in) std::fclose(in);
  return failed ? -1 : 0;
}

int WriteLineDepthFile() {
  std::FILE* out = std::fopen(RunFiles.lineDepthFile.c_str(), "w");
  if (!out) {
    WriteReportLine("ERROR: Unable to Create Line Depth File");
    return -1;
  }
  std::fputs("; stack depths at line starts: address, slots and bytes above the frame base\n", out);
  const int lines = CodeLineCount < kMaxLineAddresses ? CodeLineCount : kMaxLineAddresses;
  for (int n = 0; n < lines; ++n) {
    const LineDepth& d = LineDepthTable[n];
    if (d.Slots == kDepthUnchecked) continue;
    std::fprintf(out, "%4.4X %d %d%s\n", static_cast<unsigned>(LineAddressTable[n]) & 0xFFFFu, d.Slots, d.Bytes,
                 d.Gosub ? " GOSUB" : "");
  }
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    WriteReportLine("ERROR: Unable to Write Line Depth File");
    return -1;
  }
  return 0;
}

}  // namespace kestrel
