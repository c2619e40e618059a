/*
 * Compiles the directive statements. Each function reads the words of the current statement
 * through StatementWord, checks them, and writes the result into the shared compile context:
 * symbols in the symbol table, run settings reached through pointers to RunState members, the
 * internal token table, source files opened for reading, segments, and vector entries in the
 * object stream. Most errors are reported and end the statement. DEFINE stores its replacement
 * words at the top of WordList, growing downwards from DefineWordTop, so they must stay clear of
 * the words of the statement being read. VECTOR directives must come before any code, because
 * their entries fill the stream from VectorNext.
 */
#include "directives.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compile_context.h"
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

// True for slots from LocalSymbolLow up to kSymbolSlots, the range CompileDefine treats as local
// symbols; a match below it is a global one.
bool IsLocalSlot(CompileContext& cx, int slot) { return slot >= cx.LocalSymbolLow && slot < kSymbolSlots; }

// The C library's "%d" scan: optional sign and decimal digits after
// leading white space; false when nothing is converted.  Values beyond the
// range of an int are clamped.
bool ScanDecimal(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return false;
  // strtol already saturates at the range of long, and this narrows the result to int, so
  // "99999999999" gives INT_MAX. Text after the digits is ignored.
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

// The C library's "%x" scan: optional sign, optional 0x prefix and
// hexadecimal digits; false when nothing is converted.
bool ScanHex(const char* text, unsigned long& value) {
  char* end = nullptr;
  // The whole unsigned long is kept, and CompileInternals cuts it to 16 bits. Text after the
  // digits is ignored, so "1Fz" gives 0x1F.
  value = std::strtoul(text, &end, 16);
  return end != text;
}

}  // namespace

// DEFINE name {words...}
void CompileDefine(CompileContext& cx) {
  const char* name = StatementWord(cx, 1);
  if (!name) {
    ReportError(cx, "Expecting a symbol for DEFINE");
    return;
  }
  // Outside every block the define is global. Inside a block it is local: it may hide a global
  // define of the same name, but not a local define or any other kind of symbol.
  const bool global = cx.BlockState == kOutsideBlocks;
  const int existing = FindSymbol(cx, global ? 1 : 0, name, KindAny);
  if (global) {
    if (existing >= 0) {
      ReportError(cx, (cx.SymbolTable[existing].Kind & KindDefine) ? "Can not redefine global DEFINITION"
                                                                   : "Non-unique symbol used in DEFINE");
      return;
    }
  } else if (existing >= 0) {
    if (!(cx.SymbolTable[existing].Kind & KindDefine)) {
      ReportError(cx, "Non-unique symbol used in local DEFINE");
      return;
    }
    if (IsLocalSlot(cx, existing)) {
      ReportError(cx, "Can not redefine local DEFINITION");
      return;
    }
    // A global define of that name: the local one hides it.
  }
  if (!IsValidSymbol(cx, name)) {
    ReportError(cx, "Illegal symbol for DEFINE");
    return;
  }
  // The replacement words go into the word list below the words of the
  // defines before them; they must leave the current statement's slots
  // alone.
  const int first = cx.StatementStart + 2;
  // Words from StatementStart + 2 on are the replacement. For example, StatementStart 3 and
  // WordCount 10 make words 5 to 9 the replacement, so count is 5.
  const int count = cx.WordCount > first ? cx.WordCount - first : 0;
  // The defines' words occupy slots from DefineWordTop upwards. With DefineWordTop 100 and
  // WordCount 96, five words would need slots 95 to 99, which overlap word 95 of this statement,
  // so the define is refused.
  if (count > 0 && cx.DefineWordTop - count < cx.WordCount) {
    ReportError(cx, Format("Too many DEFINE replacement words (at most %d in all)", MaxWords(cx.Console)));
    return;
  }
  const int symbol = AddSymbol(cx, !global, name, KindDefine, 0);
  if (symbol < 0) return;
  cx.SymbolTable[symbol].Info = 0;
  // Info is the replacement word count. It stays zero when LineStatus is nonzero or the
  // replacement is empty, and then no words are stored.
  if (cx.LineStatus != 0 || count == 0) return;
  const int top = cx.DefineWordTop - count;
  for (int i = 0; i < count; ++i) cx.WordList[top + i] = cx.WordList[first + i];
  cx.DefineWordTop = top;
  cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, top);
  cx.SymbolTable[symbol].Info = count;
  // When the symbol has a definition record, its words are copied there as well.
  if (const int d = cx.SymbolDefinition[symbol]; d >= 0)
    for (int i = 0; i < count; ++i) cx.definitions[static_cast<size_t>(d)].words.emplace_back(Word(cx, top + i));
  cx.TextStart = cx.TextPos;  // keep the replacement texts alive
}

// SCHEMA directive value
void CompileSchema(CompileContext& cx) {
  // The statement must be exactly SCHEMA, a setting name and a value, so words 1 and 2 below are
  // present.
  if (cx.WordCount - cx.StatementStart != 3) {
    ReportError(cx, "SCHEMA directive not in valid form");
    return;
  }
  struct Setting {
    const char* name;
    int low, high;
    int RunState::*target;  // the setting in the run state
    const char* message;
  };
  static constexpr Setting kSettings[] = {
      {"DLSPEED", 0, 2, &RunState::DlSpeed, "Illegal SCHEMA DLSPEED: %s"},
      {"REGIMAGE", 0, 5, &RunState::RegImage, "Illegal SCHEMA REGIMAGE: %s"},
      {"CONSOLEIN", 1, 2, &RunState::ConsoleIn, "Illegal SCHEMA CONSOLEIN: %s"},
  };
  // Settings are searched in table order, and only the first settingCount of them are accepted.
  const int settingCount = cx.Console ? 2 : 3;  // the console build has no CONSOLEIN
  const char* directive = StatementWord(cx, 1);
  const char* valueWord = StatementWord(cx, 2);
  for (int i = 0; i < settingCount; ++i) {
    const Setting& s = kSettings[i];
    if (std::strcmp(directive, s.name) != 0) continue;
    int type = -1;
    const std::int32_t value = ParseConstant(cx, false, valueWord, type);
    // The value must parse as a WORD constant within the setting's low and high bounds; for
    // example, REGIMAGE 6 is rejected because it is above 5.
    if (type != kTypeWord || value < s.low || value > s.high)
      ReportError(cx, Format(s.message, valueWord));
    else
      cx.*s.target = value;
    return;
  }
  ReportErrorOn(cx, directive, Format("Illegal SCHEMA directive: %s", directive));
}

// MEMORY boundary number
void CompileMemory(CompileContext& cx) {
  const char* boundary = StatementWord(cx, 1);
  if (!boundary) {
    ReportError(cx, "Expecting a boundry to define for MEMORY");
    return;
  }
  struct Bound {
    const char* name;
    int RunState::*target;  // the bound in the run state
    const char* message;
  };
  static constexpr Bound kBounds[] = {
      {"HIGH", &RunState::HighBound, "positive number expected for high MEMORY boundry"},
      {"LOW", &RunState::LowBound, "positive number expected for low MEMORY boundry"},
      {"EEPROM", &RunState::EepromSize, "positive number expected for eeprom MEMORY boundry"},
      {"ASSEMBLY", &RunState::AssemblySize, "positive number expected for Assembly space MEMORY boundry"},
      {"CODESPACE", &RunState::CodeSpace, "positive number expected for codespace MEMORY boundry"},
  };
  // Only the first boundCount entries of the table are searched.
  const int boundCount = cx.Console ? 3 : 5;  // the console build has no ASSEMBLY or CODESPACE
  for (int i = 0; i < boundCount; ++i) {
    const Bound& b = kBounds[i];
    if (std::strcmp(boundary, b.name) != 0) continue;
    const char* number = StatementWord(cx, 2);
    int value = 0;
    // A missing or non-numeric word is rejected. Otherwise the word's leading decimal part is
    // used, so trailing text does not stop it.
    if (!number || !ScanDecimal(number, value)) {
      ReportError(cx, b.message);
      return;
    }
    cx.*b.target = value;
    // Setting LOW also restarts StaticNext at the new bound.
    if (b.target == &RunState::LowBound) cx.StaticNext = value;
    return;
  }
  ReportError(cx, cx.Console ? "LOW, HIGH, or EEPROM boundry expected for MEMORY"
                             : "LOW, HIGH, CODESPACE, ASSEMBLY or EEPROM boundry expected for MEMORY");
}

// INTERNALS h0 h1 h2 ...
void CompileInternals(CompileContext& cx) {
  // Word i after the keyword sets table entry i, in order; for example, INTERNALS 1A 2B sets
  // entries 0 and 1 to 0x1A and 0x2B.
  for (int i = cx.StatementStart + 1, entry = 0; i < cx.WordCount; ++i, ++entry) {
    if (entry >= kInternalTokens) {
      ReportError(cx, Format("Too many INTERNALS token codes (at most %d)", kInternalTokens));
      return;
    }
    unsigned long code = 0;
    // A bad word is reported but still uses up its entry number, so that entry keeps its previous
    // code and later words keep their places. Accepted codes are cut to 16 bits.
    if (!ScanHex(Word(cx, i), code))
      ReportError(
          cx, cx.Console ? "Hexadecimal nummber expected for INTERNALS" : "Hexadecimal number expected for INTERNALS");
    else
      cx.InternalTokenTable[entry] = static_cast<std::uint16_t>(code);
  }
}

// KEYWORD word
void CompileKeyword(CompileContext& cx) {
  const char* word = StatementWord(cx, 1);
  if (!word) {
    ReportError(cx, "Expecting a symbol to reserve as a keyword");
    return;
  }
  // A KEYWORD naming an existing keyword is accepted silently, and an invalid word is dropped
  // without a message.
  const int existing = FindSymbol(cx, 0, word, KindAny);
  if (existing < 0) {
    if (IsValidSymbol(cx, word)) AddSymbol(cx, false, word, KindKeyword, 0);
  } else if (!(cx.SymbolTable[existing].Kind & KindKeyword)) {
    ReportError(cx, "Non-unique symbol for KEYWORD");
  }
}

namespace {

// SIZE name number and TYPE name number.
void CompileSizeOrType(CompileContext& cx, bool isSize) {
  const char* name = StatementWord(cx, 1);
  if (!name) {
    ReportError(cx, "Expecting a predefined type number");
    return;
  }
  const int existing = FindSymbol(cx, 0, name, KindAny);
  if (existing >= 0) {
    // TYPE refuses any existing symbol, while SIZE accepts a repeat of an existing SIZE name and
    // leaves it unchanged.
    if (!isSize)
      ReportError(cx, "non-unique symbol for TYPE");
    else if (!(cx.SymbolTable[existing].Kind & KindSize))
      ReportError(cx, "non-unique symbol for SIZE");
    return;
  }
  if (!IsValidSymbol(cx, name)) {
    // TYPE with an invalid symbol is dropped without a message.
    if (isSize) ReportError(cx, "Invalid symbol for SIZE");
    return;
  }
  const char* numberWord = StatementWord(cx, 2);
  int type = -1;
  // With no number word, type stays -1 and the statement is refused with the SIZE message, even
  // for TYPE.
  const std::int32_t number = numberWord ? ParseConstant(cx, false, numberWord, type) : 0;
  // A negative type number would give a negative element size.
  if (type < 0 || number < 0) {
    ReportError(cx, "Invalid value for SIZE");
    return;
  }
  // Both directives make a KindSize symbol whose Info is the number.
  const int symbol = AddSymbol(cx, false, name, KindSize, 0);
  if (symbol >= 0) cx.SymbolTable[symbol].Info = number;
}

}  // namespace

void CompileSize(CompileContext& cx) { CompileSizeOrType(cx, true); }
void CompileType(CompileContext& cx) { CompileSizeOrType(cx, false); }

// LIBPATH folder
void CompileLibPath(CompileContext& cx) {
  const char* folder = StatementWord(cx, 1);
  if (!folder) {
    ReportError(cx, "Expecting a path for LIBPATH");
    return;
  }
  // Paths longer than 255 characters are cut to 255.
  cx.LibPathDir.assign(folder, std::min<size_t>(std::strlen(folder), 255));
}

// LIBRARY file
void CompileLibrary(CompileContext& cx) {
  const char* file = StatementWord(cx, 1);
  if (!file) {
    ReportError(cx, "Expecting a file name for LIBRARY");
    return;
  }
  // A file already recorded is not opened again, so each library is read only once.
  if (IsRecordedFile(cx, file)) return;
  if (OpenSourceFile(cx, file, true) != 0) {
    ReportErrorOn(cx, file, Format("Could not locate file: %s", file));
    return;
  }
  // fileStack[fileTop] is taken to be the file just opened.
  cx.fileStack[cx.fileTop].IsLibrary = true;  // what it defines is the processor's vocabulary
}

// INCLUDE file
void CompileInclude(CompileContext& cx) {
  const char* file = StatementWord(cx, 1);
  if (!file) {
    ReportError(cx, "Expecting a file name for INCLUDE");
    return;
  }
  // Included files are opened every time they are named; the third argument is true only the first
  // time a file is seen.
  if (OpenSourceFile(cx, file, !IsRecordedFile(cx, file)) != 0)
    ReportErrorOn(cx, file, Format("Could not locate file: %s", file));
}

// SEGMENT offset {maximum}
void CompileSegment(CompileContext& cx) {
  const char* offsetWord = StatementWord(cx, 1);
  if (!offsetWord) {
    ReportError(cx, "Expecting an offset for SEGMENT directive");
    return;
  }
  int type = -1;
  const std::int32_t offset = ParseConstant(cx, true, offsetWord, type);
  // The offset must be a constant from 0 to 65536 inclusive.
  if (type < 0 || offset < 0 || offset > 65536) {
    ReportError(cx, "Segment Offset out of range for SEGMENT directive");
    return;
  }
  // The segment starts with the system maximum 65536 as its limit; an optional second word then
  // sets MaxEnd.
  BeginSegment(cx, offset, 65536);
  if (cx.SegmentCount > kMaxSegments) return;
  if (const char* maxWord = StatementWord(cx, 2)) {
    const std::int32_t maximum = ParseConstant(cx, true, maxWord, type);
    if (type < 0 || maximum < 0 || maximum > 65536)
      ReportError(cx, "SEGMENT Maximum address exceedes system maximum");
    else
      cx.Segments[cx.CurrentSegment].MaxEnd = maximum;
  }
}

// VECTOR label and VECTOR NEVERCALL
void CompileVector(CompileContext& cx) {
  const char* label = StatementWord(cx, 1);
  if (!label) {
    ReportError(cx, "Expecting a label as destination for VECTOR");
    return;
  }
  // Vector entries fill the stream from VectorNext. Once code has been emitted past that point, no
  // more entries can be added.
  if (cx.ObjectPosition > cx.VectorNext) {
    ReportError(cx, "VECTOR directives only allowed before all functions");
    return;
  }
  // NEVERCALL, outside the console build, writes a two-byte zero entry at VectorNext and moves
  // VectorNext on, without any symbol reference.
  if (!cx.Console && std::strcmp(label, "NEVERCALL") == 0) {
    MoveObjectPosition(cx, cx.VectorNext);
    EmitByte(cx, 0);
    EmitByte(cx, 0);
    cx.VectorNext += 2;
    SetLineStart(cx, cx.ObjectPosition);
    return;
  }
  int symbol = -1;
  if (IsValidSymbol(cx, label)) {
    symbol = FindSymbol(cx, 0, label, KindAny);
    if (symbol < 0) {
      // A placeholder that a later FUNCTION of that name takes over.
      const int procedure = NewProcedure(cx);
      if (procedure >= 0) {
        symbol = AddSymbol(cx, false, label, KindCallable | KindOperator | KindLabel, kPlaceholder);
        if (symbol < 0) {
          // If the symbol cannot be added, the procedure just taken is given back by lowering
          // ProcedureCount.
          --cx.ProcedureCount;
        } else {
          ProcedureRecord& p = cx.Procedures[procedure];
          // The placeholder has ProcKind 1, no parameters, no body, an empty chain of call
          // references and the kPlaceholder address.
          p.ProcKind = 1;
          p.Transparent = 0;
          p.Address = static_cast<int>(kPlaceholder);
          p.BodyLength = 0;
          p.CallRefHead = -1;
          p.ReturnTypeSymbol = -1;
          p.ReturnTypeNumber = 0;
          p.ParamCount = 0;
          p.NextSameName = -1;
          cx.SymbolTable[symbol].Info = procedure;
          DefineProcedurePlace(cx, procedure, symbol, label, DefinitionKind::Function);
        }
      }
    } else if (cx.SymbolTable[symbol].Kind != KindLabel) {
      // An existing symbol is accepted only when its Kind is exactly KindLabel.
      ReportError(cx, "Non-unique symbol for VECTOR label");
      symbol = -1;
    }
  }
  if (symbol < 0) {
    ReportErrorOn(cx, label, Format("Unknown Destination for VECTOR: '%s'", label));
    return;
  }
  // AddVectorRef records the vector entry against the symbol.
  AddVectorRef(cx, symbol);
}

}  // namespace kestrel
