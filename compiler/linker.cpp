// The link: fixes the EEPROM layout (code, then the data area), adds the
// data area's base to every relocated data address, sets "__EEPROMFREE",
// and fills every address hole of the reference table.
#include <cstdint>

#include "assembler.h"
#include "backend.h"
#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "symbol_table.h"

namespace kestrel {

int CodeSize = 0;

namespace {

constexpr int kStreamSize = 65536;

bool ValidRef(int r) { return r >= 0 && r < RefCount; }

// Writes a two-byte value, low byte first, where both bytes lie inside the
// object stream.
void PutWord(int position, int value) {
  if (position < 0 || position + 1 >= kStreamSize) return;
  ObjectStream[position] = static_cast<std::uint8_t>(value & 0xFF);
  ObjectStream[position + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void CountLinkError() {
  ++ErrorLineCount;
  if constexpr (!kConsole)
    if (ReportSink* sink = CurrentReportSink()) sink->ShowErrorCount(ErrorLineCount);
}

// Patches the chain of a label: long references get the address, short
// ones their short token and the relative offset.  False when a short
// reference follows a token that is no long jump.
bool ResolveLabel(const SymbolEntry& e, int value) {
  bool ok = true;
  int guard = RefCount;
  for (int r = e.RefHead; ValidRef(r) && guard-- > 0; r = Refs[r].Next) {
    const RefEntry& ref = Refs[r];
    if (ref.Kind == RefDead || ref.Kind == RefAsmWord) continue;
    if (!ref.Short) {
      PutWord(ref.Position, value);
      continue;
    }
    if (ref.Position < 1 || ref.Position >= kStreamSize) continue;
    const int token = ObjectStream[ref.Position - 1];
    const int shortForm = ShortFormOf(token);
    if (shortForm < 0 || shortForm > 0xFF) {
      if constexpr (kConsole)
        WriteReportLine(Format("Illegal jump code: %x", token));
      else
        WriteReportLine(Format("Illegal jump code: %x for symbol %s at %d", token, e.Name, ref.Position));
      ok = false;
      continue;
    }
    ObjectStream[ref.Position - 1] = static_cast<std::uint8_t>(shortForm);
    ObjectStream[ref.Position] = static_cast<std::uint8_t>((value - ref.Position) & 0xFF);
  }
  return ok;
}

// Fills the words that use an assembly label: a GOTO or CALL gets the low
// 11 bits of the label's address, a BRA the 9-bit two's-complement
// distance from the word after it.  False when a BRA cannot reach.
bool ResolveAsmLabel(const SymbolEntry& e, int value) {
  bool ok = true;
  int guard = RefCount;
  for (int r = e.RefHead; ValidRef(r) && guard-- > 0; r = Refs[r].Next) {
    const RefEntry& ref = Refs[r];
    if (ref.Kind != RefAsmWord || ref.Position < 0 || ref.Position >= kAsmWordCapacity) continue;
    std::uint16_t& word = AsmWords[ref.Position];
    if ((word & kAsmBraMask) == kAsmBraBase) {
      const int distance = value - (ref.Position + 1);
      if (distance < -256 || distance > 255) {
        WriteReportLine(Format("ERROR: BRA destination out of range: %s", e.Name));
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
bool ResolveCalls(const SymbolEntry& e) {
  bool ok = true;
  int records = ProcedureCount;
  for (int p = e.Info; p >= 0 && p < ProcedureCount && records-- > 0; p = Procedures[p].NextSameName) {
    const ProcedureRecord& proc = Procedures[p];
    if (proc.ProcKind != 1) continue;
    int guard = RefCount;
    for (int r = proc.CallRefHead; ValidRef(r) && guard-- > 0; r = Refs[r].Next) {
      if (Refs[r].Kind == RefDead) continue;
      if (proc.Address == static_cast<int>(kLabelPending)) {
        WriteReportLine(Format("Undefined procedure reference: %s", e.Name));
        ok = false;
        continue;
      }
      PutWord(Refs[r].Position, proc.Address);
    }
  }
  return ok;
}

}  // namespace

int LinkPhase() {
  bool failed = false;

  // 1.-2. Code size and the place of the data area.
  CodeSize = 0;
  for (const Segment& s : Segments)
    if (s.End > CodeSize) CodeSize = s.End;
  int base;
  if (AllocateBase != 0) {
    if (AllocateBase < CodeSize) {
      WriteReportLine("LINK ERROR: Allocate Offset overlaps Code Space");
      failed = true;
    } else {
      CodeSize = AllocateBase;
    }
    base = AllocateBase;
  } else {
    base = CodeSize;
  }

  // 3. Data addresses become EEPROM addresses.
  for (int i = 0; i < RelocationCount; ++i) {
    const int at = Relocations[i];
    if (at < 0 || at + 1 >= kStreamSize) continue;
    const int value = ObjectStream[at] + (ObjectStream[at + 1] << 8) + base;
    PutWord(at, value);
  }

  // 4. The first free EEPROM address after the data area.
  const int eepromFree = FindSymbol(1, "__EEPROMFREE", KindLabel);
  if (eepromFree < 0) {
    WriteReportLine("ERROR: VECTOR to '__EEPROMFREE' missing");
    CountLinkError();
    failed = true;
  } else {
    SymbolTable[eepromFree].Value = static_cast<SymbolValueT>(base + ConstantDataSize);
  }

  // 5. Resolution, up to the first symbol that fails.
  for (int s = 0; s < GlobalSymbolCount && !failed; ++s) {
    const SymbolEntry& e = SymbolTable[s];
    const std::uint32_t kind = e.Kind;
    const std::int64_t value = static_cast<std::int64_t>(e.Value);
    if (kind & KindLabel) {
      if (value == kLabelPending) {
        WriteReportLine(Format("ERROR: Undefined label reference: %s", e.Name));
        failed = true;
      } else if (value == kPlaceholder) {
        WriteReportLine(Format("Warning: Undefined VECTOR reference: %s", e.Name));
      } else if (!ResolveLabel(e, static_cast<int>(value))) {
        failed = true;
      }
    }
    // ASMXCALL macros carry the assembly label bit but hold an index into
    // the macro store, not an address.
    if (!kConsole && (kind & KindAsmLabel) && !(kind & KindAsmXcall)) {
      if (value == kLabelPending) {
        WriteReportLine(Format("ERROR: Undefined Assembly label reference: %s", e.Name));
        failed = true;
      } else if (value != kPlaceholder && !ResolveAsmLabel(e, static_cast<int>(value))) {
        failed = true;
      }
    }
    if ((kind & KindCallable) && !ResolveCalls(e)) failed = true;
  }
  return failed ? -1 : 0;
}

}  // namespace kestrel
