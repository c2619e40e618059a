#include "directives.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

bool IsLocalSlot(int slot) { return slot >= LocalSymbolLow && slot < kSymbolSlots; }

// The C library's "%d" scan: optional sign and decimal digits after
// leading white space; false when nothing is converted.  Values beyond the
// range of an int are clamped.
bool ScanDecimal(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return false;
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

// The C library's "%x" scan: optional sign, optional 0x prefix and
// hexadecimal digits; false when nothing is converted.
bool ScanHex(const char* text, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 16);
  return end != text;
}

}  // namespace

// DEFINE name {words...}
void CompileDefine() {
  const char* name = StatementWord(1);
  if (!name) {
    ReportError("Expecting a symbol for DEFINE");
    return;
  }
  const bool global = BlockState == 0;
  const int existing = FindSymbol(global ? 1 : 0, name, KindAny);
  if (global) {
    if (existing >= 0) {
      ReportError((SymbolTable[existing].Kind & KindDefine) ? "Can not redefine global DEFINITION"
                                                            : "Non-unique symbol used in DEFINE");
      return;
    }
  } else if (existing >= 0) {
    if (!(SymbolTable[existing].Kind & KindDefine)) {
      ReportError("Non-unique symbol used in local DEFINE");
      return;
    }
    if (IsLocalSlot(existing)) {
      ReportError("Can not redefine local DEFINITION");
      return;
    }
    // A global define of that name: the local one hides it.
  }
  if (!IsValidSymbol(name)) {
    ReportError("Illegal symbol for DEFINE");
    return;
  }
  // The replacement words go into the word list below the words of the
  // defines before them; they must leave the current statement's slots
  // alone.
  const int first = StatementStart + 2;
  const int count = WordCount > first ? WordCount - first : 0;
  if (count > 0 && DefineWordTop - count < WordCount) {
    ReportError(Format("Too many DEFINE replacement words (at most %d in all)", kMaxWords));
    return;
  }
  const int symbol = AddSymbol(!global, name, KindDefine, 0);
  if (symbol < 0) return;
  SymbolTable[symbol].Info = 0;
  if (LineStatus != 0 || count == 0) return;
  const int top = DefineWordTop - count;
  for (int i = 0; i < count; ++i) WordList[top + i] = WordList[first + i];
  DefineWordTop = top;
  SymbolTable[symbol].Value = static_cast<SymbolValueT>(top);
  SymbolTable[symbol].Info = count;
  TextStart = TextPos;  // keep the replacement texts alive
}

// SCHEMA directive value
void CompileSchema() {
  if (WordCount - StatementStart != 3) {
    ReportError("SCHEMA directive not in valid form");
    return;
  }
  struct Setting {
    const char* name;
    int low, high;
    int* target;
    const char* message;
  };
  static const Setting kSettings[] = {
      {"DLSPEED", 0, 2, &DlSpeed, "Illegal SCHEMA DLSPEED: %s"},
      {"REGIMAGE", 0, 5, &RegImage, "Illegal SCHEMA REGIMAGE: %s"},
      {"CONSOLEIN", 1, 2, &ConsoleIn, "Illegal SCHEMA CONSOLEIN: %s"},
  };
  const int settingCount = kConsole ? 2 : 3;  // the console build has no CONSOLEIN
  const char* directive = StatementWord(1);
  const char* valueWord = StatementWord(2);
  for (int i = 0; i < settingCount; ++i) {
    const Setting& s = kSettings[i];
    if (std::strcmp(directive, s.name) != 0) continue;
    int type = -1;
    const std::int32_t value = ParseConstant(false, valueWord, type);
    if (type != kTypeWord || value < s.low || value > s.high)
      ReportError(Format(s.message, valueWord));
    else
      *s.target = value;
    return;
  }
  ReportError(Format("Illegal SCHEMA directive: %s", directive));
}

// MEMORY boundary number
void CompileMemory() {
  const char* boundary = StatementWord(1);
  if (!boundary) {
    ReportError("Expecting a boundry to define for MEMORY");
    return;
  }
  struct Bound {
    const char* name;
    int* target;
    const char* message;
  };
  static const Bound kBounds[] = {
      {"HIGH", &HighBound, "positive number expected for high MEMORY boundry"},
      {"LOW", &LowBound, "positive number expected for low MEMORY boundry"},
      {"EEPROM", &EepromSize, "positive number expected for eeprom MEMORY boundry"},
      {"ASSEMBLY", &AssemblySize, "positive number expected for Assembly space MEMORY boundry"},
      {"CODESPACE", &CodeSpace, "positive number expected for codespace MEMORY boundry"},
  };
  const int boundCount = kConsole ? 3 : 5;  // the console build has no ASSEMBLY or CODESPACE
  for (int i = 0; i < boundCount; ++i) {
    const Bound& b = kBounds[i];
    if (std::strcmp(boundary, b.name) != 0) continue;
    const char* number = StatementWord(2);
    int value = 0;
    if (!number || !ScanDecimal(number, value)) {
      ReportError(b.message);
      return;
    }
    *b.target = value;
    if (b.target == &LowBound) StaticNext = value;
    return;
  }
  ReportError(kConsole ? "LOW, HIGH, or EEPROM boundry expected for MEMORY"
                       : "LOW, HIGH, CODESPACE, ASSEMBLY or EEPROM boundry expected for MEMORY");
}

// INTERNALS h0 h1 h2 ...
void CompileInternals() {
  for (int i = StatementStart + 1, entry = 0; i < WordCount; ++i, ++entry) {
    if (entry >= kInternalTokens) {
      ReportError(Format("Too many INTERNALS token codes (at most %d)", kInternalTokens));
      return;
    }
    unsigned long code = 0;
    if (!ScanHex(Word(i), code))
      ReportError(kConsole ? "Hexadecimal nummber expected for INTERNALS" : "Hexadecimal number expected for INTERNALS");
    else
      InternalTokenTable[entry] = static_cast<std::uint16_t>(code);
  }
}

// KEYWORD word
void CompileKeyword() {
  const char* word = StatementWord(1);
  if (!word) {
    ReportError("Expecting a symbol to reserve as a keyword");
    return;
  }
  const int existing = FindSymbol(0, word, KindAny);
  if (existing < 0) {
    if (IsValidSymbol(word)) AddSymbol(false, word, KindKeyword, 0);
  } else if (!(SymbolTable[existing].Kind & KindKeyword)) {
    ReportError("Non-unique symbol for KEYWORD");
  }
}

namespace {

// SIZE name number and TYPE name number.
void CompileSizeOrType(bool isSize) {
  const char* name = StatementWord(1);
  if (!name) {
    ReportError("Expecting a predefined type number");
    return;
  }
  const int existing = FindSymbol(0, name, KindAny);
  if (existing >= 0) {
    if (!isSize)
      ReportError("non-unique symbol for TYPE");
    else if (!(SymbolTable[existing].Kind & KindSize))
      ReportError("non-unique symbol for SIZE");
    return;
  }
  if (!IsValidSymbol(name)) {
    if (isSize) ReportError("Invalid symbol for SIZE");
    return;
  }
  const char* numberWord = StatementWord(2);
  int type = -1;
  const std::int32_t number = numberWord ? ParseConstant(false, numberWord, type) : 0;
  // A negative type number would give a negative element size.
  if (type < 0 || number < 0) {
    ReportError("Invalid value for SIZE");
    return;
  }
  const int symbol = AddSymbol(false, name, KindSize, 0);
  if (symbol >= 0) SymbolTable[symbol].Info = number;
}

}  // namespace

void CompileSize() { CompileSizeOrType(true); }
void CompileType() { CompileSizeOrType(false); }

// LIBPATH folder
void CompileLibPath() {
  const char* folder = StatementWord(1);
  if (!folder) {
    ReportError("Expecting a path for LIBPATH");
    return;
  }
  LibPathDir.assign(folder, std::min<size_t>(std::strlen(folder), 255));
}

// LIBRARY file
void CompileLibrary() {
  const char* file = StatementWord(1);
  if (!file) {
    ReportError("Expecting a file name for LIBRARY");
    return;
  }
  if (IsRecordedFile(file)) return;
  if (OpenSourceFile(file, true) != 0) ReportError(Format("Could not locate file: %s", file));
}

// INCLUDE file
void CompileInclude() {
  const char* file = StatementWord(1);
  if (!file) {
    ReportError("Expecting a file name for INCLUDE");
    return;
  }
  if (OpenSourceFile(file, !IsRecordedFile(file)) != 0) ReportError(Format("Could not locate file: %s", file));
}

// SEGMENT offset {maximum}
void CompileSegment() {
  const char* offsetWord = StatementWord(1);
  if (!offsetWord) {
    ReportError("Expecting an offset for SEGMENT directive");
    return;
  }
  int type = -1;
  const std::int32_t offset = ParseConstant(true, offsetWord, type);
  if (type < 0 || offset < 0 || offset > 65536) {
    ReportError("Segment Offset out of range for SEGMENT directive");
    return;
  }
  BeginSegment(offset, 65536);
  if (SegmentCount > kMaxSegments) return;
  if (const char* maxWord = StatementWord(2)) {
    const std::int32_t maximum = ParseConstant(true, maxWord, type);
    if (type < 0 || maximum < 0 || maximum > 65536)
      ReportError("SEGMENT Maximum address exceedes system maximum");
    else
      Segments[CurrentSegment].MaxEnd = maximum;
  }
}

// VECTOR label and VECTOR NEVERCALL
void CompileVector() {
  const char* label = StatementWord(1);
  if (!label) {
    ReportError("Expecting a label as destination for VECTOR");
    return;
  }
  if (ObjectPosition > VectorNext) {
    ReportError("VECTOR directives only allowed before all functions");
    return;
  }
  if (!kConsole && std::strcmp(label, "NEVERCALL") == 0) {
    ObjectPosition = VectorNext;
    EmitByte(0);
    EmitByte(0);
    VectorNext += 2;
    SetLineStart(ObjectPosition);
    return;
  }
  int symbol = -1;
  if (IsValidSymbol(label)) {
    symbol = FindSymbol(0, label, KindAny);
    if (symbol < 0) {
      // A placeholder that a later FUNCTION of that name takes over.
      const int procedure = NewProcedure();
      if (procedure >= 0) {
        symbol = AddSymbol(false, label, KindCallable | KindOperator | KindLabel, kPlaceholder);
        if (symbol < 0) {
          --ProcedureCount;
        } else {
          ProcedureRecord& p = Procedures[procedure];
          p.ProcKind = 1;
          p.Transparent = 0;
          p.Address = static_cast<int>(kPlaceholder);
          p.BodyLength = 0;
          p.CallRefHead = -1;
          p.ReturnTypeSymbol = -1;
          p.ReturnTypeNumber = 0;
          p.ParamCount = 0;
          p.NextSameName = -1;
          SymbolTable[symbol].Info = procedure;
        }
      }
    } else if (SymbolTable[symbol].Kind != KindLabel) {
      ReportError("Non-unique symbol for VECTOR label");
      symbol = -1;
    }
  }
  if (symbol < 0) {
    ReportError(Format("Unknown Destination for VECTOR: '%s'", label));
    return;
  }
  AddVectorRef(symbol);
}

}  // namespace kestrel
