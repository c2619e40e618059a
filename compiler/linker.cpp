// The link: fixes the EEPROM layout (code, then the data area), adds the
// data area's base to every relocated data address, sets "__EEPROMFREE",
// and fills every address hole of the reference table.
#include <cstdint>

#include "assembler.h"
#include "backend.h"
#include "compile_context.h"
#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

constexpr int kStreamSize = 65536;

bool ValidRef(CompileContext& cx, int r) { return r >= 0 && r < cx.RefCount; }

// Writes a two-byte value, low byte first, where both bytes lie inside the
// object stream.
void PutWord(CompileContext& cx, int position, int value) {
  if (position < 0 || position + 1 >= kStreamSize) return;
  cx.ObjectStream[position] = static_cast<std::uint8_t>(value & 0xFF);
  cx.ObjectStream[position + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void CountLinkError(CompileContext& cx) {
  ++cx.ErrorLineCount;
  if (!cx.Console)
    if (ReportSink* sink = CurrentReportSink(cx)) sink->ShowErrorCount(cx.ErrorLineCount);
}

// Patches the chain of a label: long references get the address, short
// ones their short token and the relative offset.  False when a short
// reference follows a token that is no long jump.
bool ResolveLabel(CompileContext& cx, const SymbolEntry& e, int value) {
  bool ok = true;
  int guard = cx.RefCount;
  for (int r = e.RefHead; ValidRef(cx, r) && guard-- > 0; r = cx.Refs[r].Next) {
    const RefEntry& ref = cx.Refs[r];
    if (ref.Kind == RefDead || ref.Kind == RefAsmWord) continue;
    if (!ref.Short) {
      PutWord(cx, ref.Position, value);
      continue;
    }
    if (ref.Position < 1 || ref.Position >= kStreamSize) continue;
    const int token = cx.ObjectStream[ref.Position - 1];
    const int shortForm = ShortFormOf(cx, token);
    if (shortForm < 0 || shortForm > 0xFF) {
      if (cx.Console)
        WriteReportLine(cx, Format("Illegal jump code: %x", token));
      else
        WriteReportLine(cx, Format("Illegal jump code: %x for symbol %s at %d", token, e.Name, ref.Position));
      ok = false;
      continue;
    }
    cx.ObjectStream[ref.Position - 1] = static_cast<std::uint8_t>(shortForm);
    cx.ObjectStream[ref.Position] = static_cast<std::uint8_t>((value - ref.Position) & 0xFF);
  }
  return ok;
}

// Fills the words that use an assembly label: a GOTO or CALL gets the low
// 11 bits of the label's address, a BRA the 9-bit two's-complement
// distance from the word after it.  False when a BRA cannot reach.
bool ResolveAsmLabel(CompileContext& cx, const SymbolEntry& e, int value) {
  bool ok = true;
  int guard = cx.RefCount;
  for (int r = e.RefHead; ValidRef(cx, r) && guard-- > 0; r = cx.Refs[r].Next) {
    const RefEntry& ref = cx.Refs[r];
    if (ref.Kind != RefAsmWord || ref.Position < 0 || ref.Position >= kAsmWordCapacity) continue;
    std::uint16_t& word = cx.AsmWords[ref.Position];
    if ((word & kAsmBraMask) == kAsmBraBase) {
      const int distance = value - (ref.Position + 1);
      if (distance < -256 || distance > 255) {
        WriteReportLine(cx, Format("ERROR: BRA destination out of range: %s", e.Name));
        ok = false;
        continue;
      }
      word = static_cast<std::uint16_t>(word + (distance & 0x1FF));
    } else {
      word = static_cast<std::uint16_t>(word + (value & 0x7FF));
    }
  }
  return ok;
}

// Writes the address of every FUNCTION of this name at its call sites.
bool ResolveCalls(CompileContext& cx, const SymbolEntry& e) {
  bool ok = true;
  int records = cx.ProcedureCount;
  for (int p = e.Info; p >= 0 && p < cx.ProcedureCount && records-- > 0; p = cx.Procedures[p].NextSameName) {
    const ProcedureRecord& proc = cx.Procedures[p];
    if (proc.ProcKind != 1) continue;
    int guard = cx.RefCount;
    for (int r = proc.CallRefHead; ValidRef(cx, r) && guard-- > 0; r = cx.Refs[r].Next) {
      if (cx.Refs[r].Kind == RefDead) continue;
      if (proc.Address == static_cast<int>(kLabelPending)) {
        WriteReportLine(cx, Format("Undefined procedure reference: %s", e.Name));
        ok = false;
        continue;
      }
      PutWord(cx, cx.Refs[r].Position, proc.Address);
    }
  }
  return ok;
}

}  // namespace

int LinkPhase(CompileContext& cx) {
  bool failed = false;

  // 1.-2. Code size and the place of the data area.
  cx.CodeSize = 0;
  for (const Segment& s : cx.Segments)
    if (s.End > cx.CodeSize) cx.CodeSize = s.End;
  int base;
  if (cx.AllocateBase != 0) {
    if (cx.AllocateBase < cx.CodeSize) {
      WriteReportLine(cx, "LINK ERROR: Allocate Offset overlaps Code Space");
      failed = true;
    } else {
      cx.CodeSize = cx.AllocateBase;
    }
    base = cx.AllocateBase;
  } else {
    base = cx.CodeSize;
  }

  // 3. Data addresses become EEPROM addresses.
  for (int i = 0; i < cx.RelocationCount; ++i) {
    const int at = cx.Relocations[i];
    if (at < 0 || at + 1 >= kStreamSize) continue;
    const int value = cx.ObjectStream[at] + (cx.ObjectStream[at + 1] << 8) + base;
    PutWord(cx, at, value);
  }

  // 4. The first free EEPROM address after the data area.
  const int eepromFree = FindSymbol(cx, 1, "__EEPROMFREE", KindLabel);
  if (eepromFree < 0) {
    WriteReportLine(cx, "ERROR: VECTOR to '__EEPROMFREE' missing");
    RecordRunError(cx, "ERROR: VECTOR to '__EEPROMFREE' missing");
    CountLinkError(cx);
    failed = true;
  } else {
    cx.SymbolTable[eepromFree].Value = ProfileSymbolValue(cx.Console, base + cx.ConstantDataSize);
  }

  // 5. Resolution, up to the first symbol that fails.
  for (int s = 0; s < cx.GlobalSymbolCount && !failed; ++s) {
    const SymbolEntry& e = cx.SymbolTable[s];
    const std::uint32_t kind = e.Kind;
    const std::int64_t value = static_cast<std::int64_t>(e.Value);
    if (kind & KindLabel) {
      if (value == kLabelPending) {
        const std::string text = Format("ERROR: Undefined label reference: %s", e.Name);
        WriteReportLine(cx, text);
        RecordRunError(cx, text);
        failed = true;
      } else if (value == kPlaceholder) {
        WriteReportLine(cx, Format("Warning: Undefined VECTOR reference: %s", e.Name));
      } else if (!ResolveLabel(cx, e, static_cast<int>(value))) {
        failed = true;
      }
    }
    // ASMXCALL macros carry the assembly label bit but hold an index into
    // the macro store, not an address.
    if (!cx.Console && (kind & KindAsmLabel) && !(kind & KindAsmXcall)) {
      if (value == kLabelPending) {
        WriteReportLine(cx, Format("ERROR: Undefined Assembly label reference: %s", e.Name));
        failed = true;
      } else if (value != kPlaceholder && !ResolveAsmLabel(cx, e, static_cast<int>(value))) {
        failed = true;
      }
    }
    if ((kind & KindCallable) && !ResolveCalls(cx, e)) failed = true;
  }
  return failed ? -1 : 0;
}

}  // namespace kestrel
