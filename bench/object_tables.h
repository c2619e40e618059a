// Object-stream tables of jump-heavy programs, as the compile phase leaves
// them, and the byte-by-byte optimiser that the fast one must agree with.
// Used by the back-end benchmark and by the optimiser tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compile_context.h"

namespace kestrel::bench {

struct ProgramShape {
  int codeBytes = 8192;  // object bytes to emit
  unsigned seed = 1;
  int segments = 1;      // segments, with gaps between them
  int maxForward = 220;  // largest distance of a forward jump
  int maxBackward = 220; // largest distance of a backward jump
};

// Fills the core's tables with a program of jumps, labels, calls, data
// addresses and filler tokens, as the compile phase would leave them.
inline void BuildJumpProgram(CompileContext& cx, const ProgramShape& shape) {
  ResetReportState(cx);
  ResetSymbolTables(cx);
  ResetObjectStream(cx);
  ResetConstants(cx);
  cx.AllocateBase = 0;
  cx.EepromSize = 8192;
  std::mt19937 rng(shape.seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  const int eepromFree = AddSymbol(cx, false, "__EEPROMFREE", KindLabel, 0xFFFE);
  AddVectorRef(cx, eepromFree);
  static const char kData[] = "DATA AREA BYTES";
  AppendConstantData(cx, kData, sizeof kData);

  struct Pending {
    int symbol;
    int due;
  };
  std::vector<Pending> forward;
  std::vector<int> placed;  // defined labels, in order
  std::vector<int> procs;
  int labelSerial = 0;
  auto newLabel = [&]() {
    char name[24];
    std::snprintf(name, sizeof name, "L%d", labelSerial++);
    return AddSymbol(cx, false, name, KindLabel, 0xFFFF);
  };

  const int segmentSize = shape.codeBytes / shape.segments;
  BeginSegment(cx, 0, 65536);
  int segment = 0;
  int segmentLimit = segmentSize;
  while (cx.ObjectPosition < shape.codeBytes + 64 * segment - 16 && cx.RefCount < 25000) {
    if (cx.ObjectPosition >= segmentLimit && segment + 1 < shape.segments) {
      ++segment;
      BeginSegment(cx, cx.ObjectPosition + 64, 65536);  // a gap of 64 bytes
      segmentLimit = cx.ObjectPosition + segmentSize;
    }
    // Labels that fall due here are placed.
    for (size_t i = 0; i < forward.size();) {
      if (forward[i].due <= cx.ObjectPosition) {
        DefineLabel(cx, forward[i].symbol);
        placed.push_back(forward[i].symbol);
        forward.erase(forward.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    if (cx.CodeLineCount < kMaxLineAddresses) cx.LineAddressTable[cx.CodeLineCount++] = cx.ObjectPosition;
    switch (pick(10)) {
      case 0: case 1: case 2: {  // forward jump
        // Labels are spread over the program so that the symbol table
        // lasts; between new ones, jumps share the labels still ahead.
        int l = -1;
        const long budget = 3600L * (cx.ObjectPosition + 1) / shape.codeBytes;
        if (cx.GlobalSymbolCount < budget || forward.empty()) {
          l = newLabel();
          if (l < 0) break;
          forward.push_back({l, cx.ObjectPosition + 4 + pick(shape.maxForward)});
        } else {
          l = forward[static_cast<size_t>(pick(static_cast<int>(forward.size())))].symbol;
        }
        EmitInternalToken(cx, pick(2) ? TokLongJump : TokLongCondJump);
        AddLabelRef(cx, l);
        break;
      }
      case 3: case 4: {  // backward jump
        if (placed.empty()) break;
        int l = placed[placed.size() - 1 - static_cast<size_t>(pick(static_cast<int>(std::min<size_t>(placed.size(), 8))))];
        if (cx.ObjectPosition - static_cast<int>(cx.SymbolTable[l].Value) > shape.maxBackward) l = placed.back();
        EmitInternalToken(cx, pick(2) ? TokLongJump : TokLongCondJump2);
        AddLabelRef(cx, l);
        break;
      }
      case 9:  // a local label, as one left open by a function
        if (kSymbolSlots - cx.LocalSymbolLow < 90 && pick(8) == 0) {
          char name[24];
          std::snprintf(name, sizeof name, "LOC%d", kSymbolSlots - cx.LocalSymbolLow);
          AddSymbol(cx, true, name, KindLabel, cx.ObjectPosition);
        }
        EmitByte(cx, 0xC0);
        break;
      case 5: {  // a label of its own
        if (cx.GlobalSymbolCount >= 3600L * (cx.ObjectPosition + 1) / shape.codeBytes) break;
        const int l = newLabel();
        if (l < 0) break;
        DefineLabel(cx, l);
        placed.push_back(l);
        break;
      }
      case 6: {  // a procedure, or a call of one
        if (procs.empty() || pick(4) == 0) {
          char name[24];
          std::snprintf(name, sizeof name, "F%d", static_cast<int>(procs.size()));
          const int sym = AddSymbol(cx, false, name, KindCallable, 0);
          const int p = NewProcedure(cx);
          if (sym < 0 || p < 0) break;
          cx.Procedures[p].ProcKind = 1;
          cx.Procedures[p].Address = cx.ObjectPosition;
          cx.SymbolTable[sym].Info = p;
          procs.push_back(p);
          EmitByte(cx, 0xEB);
        } else {
          EmitInternalToken(cx, TokCall);
          AddProcRef(cx, procs[static_cast<size_t>(pick(static_cast<int>(procs.size())))], RefProcedure);
        }
        break;
      }
      case 7:  // a data address
        EmitWordLiteral(cx, static_cast<std::uint16_t>(pick(sizeof kData)), true);
        break;
      default:  // filler tokens
        for (int n = 1 + pick(4); n > 0; --n) EmitByte(cx, static_cast<std::uint8_t>(0xC0 + pick(16)));
        break;
    }
  }
  for (const Pending& p : forward) DefineLabel(cx, p.symbol);
  cx.Segments[cx.CurrentSegment].End = cx.ObjectPosition;
}

// The optimiser as the rules state it: one RemoveByte per shortened jump.
inline int LiteralOptimize(CompileContext& cx) {
  bool failed = false;
  int total = 0;
  for (bool first = true;; first = false) {
    int shortened = 0;
    for (int s = 0; s < cx.GlobalSymbolCount; ++s) {
      const SymbolEntry& e = cx.SymbolTable[s];
      if ((e.Kind & KindLabel) == 0) continue;
      const auto v = static_cast<std::int64_t>(e.Value);
      if (v == kLabelPending || v == kPlaceholder) {
        if (first && v == kLabelPending) {
          WriteReportLine(cx, Format("ERROR: Undefined label reference: %s", e.Name));
          failed = true;
        }
        continue;
      }
      for (int r = e.RefHead; r >= 0; r = cx.Refs[r].Next) {
        RefEntry& ref = cx.Refs[r];
        if (ref.Short || ref.TableEntry || ref.Kind == RefDead || ref.Kind == RefAsmWord) continue;
        const std::int64_t d = static_cast<std::int64_t>(cx.SymbolTable[s].Value) - ref.Position;
        if (d < -127 || d > 128 || ref.Position <= 0) continue;
        const int token = cx.ObjectStream[ref.Position - 1];
        if (ShortFormOf(cx, token) < 0 || !ShortFormUsable(cx, token)) continue;
        ref.Short = 1;
        RemoveByte(cx, ref.Position + 1);
        ++shortened;
      }
    }
    total += shortened;
    if (shortened == 0) break;
  }
  return failed ? -1 : total;
}

// Everything the optimiser may change, for comparing two runs.
struct TableSnapshot {
  std::vector<std::uint8_t> bytes;
  std::vector<int> numbers;
  bool operator==(const TableSnapshot&) const = default;
};

inline TableSnapshot TakeSnapshot(CompileContext& cx) {
  TableSnapshot s;
  s.bytes.assign(cx.ObjectStream, cx.ObjectStream + 65536);
  for (const Segment& g : cx.Segments) s.numbers.insert(s.numbers.end(), {g.Start, g.End});
  for (int i = 0; i < cx.RefCount; ++i) s.numbers.insert(s.numbers.end(), {cx.Refs[i].Position, cx.Refs[i].Short});
  s.numbers.insert(s.numbers.end(), cx.Relocations, cx.Relocations + cx.RelocationCount);
  for (int i = 0; i < cx.GlobalSymbolCount; ++i) s.numbers.push_back(static_cast<int>(cx.SymbolTable[i].Value));
  for (int i = cx.LocalSymbolLow; i < kSymbolSlots; ++i) s.numbers.push_back(static_cast<int>(cx.SymbolTable[i].Value));
  for (int i = 0; i < cx.ProcedureCount; ++i) s.numbers.push_back(cx.Procedures[i].Address);
  s.numbers.insert(s.numbers.end(), cx.LineAddressTable, cx.LineAddressTable + cx.CodeLineCount);
  return s;
}

}  // namespace kestrel::bench
