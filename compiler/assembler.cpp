// The embedded PIC assembler.  Each line of an ASMFUNCTION or ASMHEADER
// body is one of
//
//   [":" label] [mnemonic [operands]]
//   ":" name EQU expression
//   ORG address
//   XCALL macro
//
// and assembles to at most a few 14-bit words at AsmWordCount.  A line is
// checked whole before anything is emitted, so a line in error leaves the
// assembly word area as it was.
#include "assembler.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "compile_context.h"
#include "constants.h"
#include "object_stream.h"
#include "procedures.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

using Op = AsmOperand;

// The 14-bit mid-range set.
constexpr AsmInstruction kMidRange[] = {
    {"ADDWF", 0x0700, Op::FileDest},  {"ANDWF", 0x0500, Op::FileDest},  {"COMF", 0x0900, Op::FileDest},
    {"DECF", 0x0300, Op::FileDest},   {"DECFSZ", 0x0B00, Op::FileDest}, {"INCF", 0x0A00, Op::FileDest},
    {"INCFSZ", 0x0F00, Op::FileDest}, {"IORWF", 0x0400, Op::FileDest},  {"MOVF", 0x0800, Op::FileDest},
    {"RLF", 0x0D00, Op::FileDest},    {"RRF", 0x0C00, Op::FileDest},    {"SUBWF", 0x0200, Op::FileDest},
    {"SWAPF", 0x0E00, Op::FileDest},  {"XORWF", 0x0600, Op::FileDest},

    {"CLRF", 0x0180, Op::File},       {"MOVWF", 0x0080, Op::File},

    {"BCF", 0x1000, Op::FileBit},     {"BSF", 0x1400, Op::FileBit},     {"BTFSC", 0x1800, Op::FileBit},
    {"BTFSS", 0x1C00, Op::FileBit},

    {"ADDLW", 0x3E00, Op::Literal8},  {"ANDLW", 0x3900, Op::Literal8},  {"IORLW", 0x3800, Op::Literal8},
    {"MOVLW", 0x3000, Op::Literal8},  {"RETLW", 0x3400, Op::Literal8},  {"SUBLW", 0x3C00, Op::Literal8},
    {"XORLW", 0x3A00, Op::Literal8},

    {"CALL", 0x2000, Op::Label},      {"GOTO", 0x2800, Op::Label},

    {"CLRW", 0x0100, Op::None},       {"CLRWDT", 0x0064, Op::None},     {"NOP", 0x0000, Op::None},
    {"RETFIE", 0x0009, Op::None},     {"RETURN", 0x0008, Op::None},     {"SLEEP", 0x0063, Op::None},
};

// What the enhanced mid-range set adds to the 14-bit set.  ADDFSR always
// works on FSR0; the indirect moves and TRIS take no operand.
constexpr AsmInstruction kEnhancedAdditions[] = {
    {"ADDWFC", 0x3D00, Op::FileDest}, {"ASRF", 0x3700, Op::FileDest},   {"LSLF", 0x3500, Op::FileDest},
    {"LSRF", 0x3600, Op::FileDest},   {"SUBWFB", 0x3B00, Op::FileDest},

    {"BRA", kAsmBraBase, Op::Label},

    {"MOVLB", 0x0020, Op::Literal6},  {"ADDFSR", 0x3100, Op::Literal6}, {"MOVLP", 0x3180, Op::Literal7},

    {"BRW", 0x000B, Op::None},        {"CALLW", 0x000A, Op::None},      {"OPTION", 0x0062, Op::None},
    {"RESET", 0x0001, Op::None},      {"TRIS", 0x0060, Op::None},       {"MOVIW", 0x0010, Op::None},
    {"MOVIWO", 0x0010, Op::None},     {"MOVWI", 0x0018, Op::None},      {"MOVWIO", 0x0018, Op::None},
};

template <size_t N>
const AsmInstruction* FindIn(const AsmInstruction (&table)[N], const char* mnemonic) {
  for (const AsmInstruction& in : table)
    if (std::strcmp(in.Mnemonic, mnemonic) == 0) return &in;
  return nullptr;
}

constexpr int kRegisterLimit = 4096;  // registers and literals: 0..4095
constexpr int kBitLimit = 8;
constexpr int kOrgLimit = 2048;
constexpr std::uint16_t kFreeJumpSlot = 0x2800;
constexpr const char* kTrapLabel = "asm_int_trap";

const char* WordAt(CompileContext& cx, int i) { return i < cx.WordCount ? Word(cx, i) : nullptr; }

bool IsComment(const char* w) { return w != nullptr && w[0] == ';'; }

// A byte or word constant, without reports; false for anything else.
bool SmallConstant(CompileContext& cx, const char* word, std::int32_t& value) {
  if (word[0] == '"') return false;  // a string would be stored as data
  int type = -1;
  value = ParseConstant(cx, false, word, type);
  return type == kTypeByte || type == kTypeWord;
}

// One term of a register expression: an EQUATE or a byte or word constant
// from 0 to limit - 1.
bool ParseTerm(CompileContext& cx, const char* word, int limit, std::int32_t& value) {
  if (word == nullptr || std::strcmp(word, "|") == 0) {
    ReportError(cx, Format("Illegal REGISTER: %s", word ? word : ""));
    return false;
  }
  const int symbol = FindSymbol(cx, 0, word, KindAny);
  if (symbol >= 0) {
    if ((cx.SymbolTable[symbol].Kind & KindAsmEquate) == 0) {
      ReportError(cx, "Illegal Symbolic reference, Must be an EQUATE");
      return false;
    }
    value = cx.SymbolTable[symbol].Value;
    if (value < 0 || value >= limit) {
      ReportError(cx, "EQUATE value must by within byte range");
      return false;
    }
    return true;
  }
  if (!SmallConstant(cx, word, value)) {
    ReportErrorOn(cx, word, Format("Illegal REGISTER: %s", word));
    return false;
  }
  if (value < 0 || value >= limit) {
    ReportError(cx, Format("Illegal REGISTER (only 128 registers): %s: %x", word, static_cast<unsigned>(value)));
    return false;
  }
  return true;
}

// A register expression from word `pos`: terms joined by "|", added.  The
// sum must lie in the same range as each term, so that it never spills
// out of its field.  `pos` moves past the expression.
bool ParseRegisterExpression(CompileContext& cx, int& pos, int limit, std::int32_t& value) {
  std::string text;
  value = 0;
  for (;;) {
    const char* word = WordAt(cx, pos);
    std::int32_t term = 0;
    if (!ParseTerm(cx, word, limit, term)) return false;
    ++pos;
    value += term;
    text += word;
    const char* next = WordAt(cx, pos);
    if (next == nullptr || std::strcmp(next, "|") != 0) break;
    text += "|";
    ++pos;
  }
  if (value >= limit) {
    ReportError(cx,
                Format("Illegal REGISTER (only 128 registers): %s: %x", text.c_str(), static_cast<unsigned>(value)));
    return false;
  }
  return true;
}

// Only a comment may follow the operands.
bool NothingAfter(CompileContext& cx, int pos) {
  const char* extra = WordAt(cx, pos);
  if (extra == nullptr || IsComment(extra)) return true;
  ReportErrorOn(cx, extra, Format("Unrecognized text after operand: %s", extra));
  return false;
}

// Whether `count` more words fit in the assembly word area.
bool RoomFor(CompileContext& cx, int count) {
  if (cx.AsmWordCount >= 0 && cx.AsmWordCount + count <= kAsmWordCapacity) return true;
  ReportError(cx, Format("Assembly code exceeds %d words", kAsmWordCapacity));
  return false;
}

// Looks a label name up.  Source words arrive upper-cased, so the built-in
// trap label is found whatever the case of its name.
int FindAsmName(CompileContext& cx, const char* name) {
  if (strcasecmp(name, kTrapLabel) == 0) {
    const int trap = FindSymbol(cx, 1, kTrapLabel, KindAsmLabel);
    if (trap >= 0) return trap;
  }
  return FindSymbol(cx, 0, name, KindAny);
}

bool IsXcall(CompileContext& cx, int symbol) { return (cx.SymbolTable[symbol].Kind & KindAsmXcall) != 0; }

// An assembly label that no line has placed yet (the built-in trap label
// counts as not placed).
bool IsOpenAsmLabel(CompileContext& cx, int symbol) {
  const SymbolEntry& e = cx.SymbolTable[symbol];
  const auto value = static_cast<std::uint32_t>(e.Value);
  return (e.Kind & KindAsmLabel) != 0 && !IsXcall(cx, symbol) && (value == kLabelPending || value == kPlaceholder);
}

// ": name EQU expression" for a name not yet known.
void AssembleEquate(CompileContext& cx, const char* name, int pos) {
  if (WordAt(cx, pos) == nullptr || IsComment(WordAt(cx, pos))) {
    ReportError(cx, "Expecting a constant expression for EQUATE");
    return;
  }
  std::int32_t value = 0;
  if (!ParseRegisterExpression(cx, pos, kRegisterLimit, value) || !NothingAfter(cx, pos)) return;
  AddSymbol(cx, false, name, KindAsmEquate, value);
}

// Places the label at AsmWordCount.  The trap label fills jump slot 256
// at link time, so it can only be placed while no ASMFUNCTION holds that
// slot.
bool PlaceLabel(CompileContext& cx, int symbol) {
  if (std::strcmp(cx.SymbolTable[symbol].Name, kTrapLabel) == 0 && cx.AsmWords[kAsmFirstWord] != kFreeJumpSlot) {
    ReportError(cx, "asm_int_trap can not be placed: an ASMFUNCTION holds jump slot 256");
    return false;
  }
  cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, cx.AsmWordCount);
  return true;
}

// "ORG address".
void AssembleOrg(CompileContext& cx, int pos) {
  const char* word = WordAt(cx, pos);
  if (word == nullptr || IsComment(word)) {
    ReportError(cx, Format("Expecting an ADDRESS for ORG: %s", "ORG"));
    return;
  }
  std::int32_t address = 0;
  if (!SmallConstant(cx, word, address) || address < 0 || address >= kOrgLimit) {
    ReportErrorOn(cx, word, Format("Illegal ADDRESS (only 2048 addresses): %s", word));
    return;
  }
  if (!NothingAfter(cx, pos + 1)) return;
  MoveAsmWordCount(cx, address);
}

// "XCALL name": the words of an ASMXCALL macro.
void AssembleXcall(CompileContext& cx, int pos) {
  const char* name = WordAt(cx, pos);
  if (name == nullptr || IsComment(name)) {
    ReportError(cx, "Expecting a macro name for XCALL");
    return;
  }
  const int symbol = FindSymbol(cx, 1, name, KindAsmXcall);
  if (symbol < 0) {
    ReportErrorOn(cx, name, Format("Undefined XCALL macro: '%s'", name));
    return;
  }
  if (!NothingAfter(cx, pos + 1)) return;
  const int first = cx.SymbolTable[symbol].Value;
  const int count = cx.SymbolTable[symbol].Info;
  if (first < 0 || count < 0 || first + count > cx.XcallCount) return;  // an empty macro
  if (!RoomFor(cx, count)) return;
  for (int i = 0; i < count; ++i) EmitAsmWord(cx, cx.XcallStore[first + i]);
}

// The label operand of GOTO, CALL and BRA: the word is emitted with its
// base word and a reference records it for the link.
void AssembleLabelOperand(CompileContext& cx, const AsmInstruction& in, int pos) {
  const char* name = WordAt(cx, pos);
  if (name == nullptr || IsComment(name)) {
    ReportError(cx, "Expecting a label as destination for GOTO");
    return;
  }
  if (!IsValidSymbol(cx, name)) return;
  int symbol = FindAsmName(cx, name);
  if (symbol >= 0 && ((cx.SymbolTable[symbol].Kind & KindAsmLabel) == 0 || IsXcall(cx, symbol))) {
    ReportError(cx, "Non-unique symbol for label");
    return;
  }
  if (!NothingAfter(cx, pos + 1) || !RoomFor(cx, 1)) return;
  if (cx.RefCount >= kMaxRefs) {
    ReportError(cx, Format("Too many label references (at most %d)", kMaxRefs));
    return;
  }
  if (symbol < 0) {
    symbol = AddSymbol(cx, false, name, KindAsmLabel, static_cast<std::int32_t>(kLabelPending));
    if (symbol < 0) {
      ReportErrorOn(cx, name, Format("Invalid Destination for GOTO: '%s'", name));
      return;
    }
  }
  AddAsmRef(cx, symbol, cx.AsmWordCount);
  EmitAsmWord(cx, in.Base);
}

// A mnemonic with its operands.
void AssembleInstruction(CompileContext& cx, const AsmInstruction& in, int pos) {
  if (in.Operand == Op::Label) {
    AssembleLabelOperand(cx, in, pos);
    return;
  }
  std::uint16_t word = in.Base;
  if (in.Operand != Op::None) {
    const char* first = WordAt(cx, pos);
    if (first == nullptr || IsComment(first)) {
      const bool literal = in.Operand == Op::Literal8 || in.Operand == Op::Literal7 || in.Operand == Op::Literal6;
      ReportError(cx, literal ? "Expecting a LITERAL for operation" : "Expecting a REGISTER for operation");
      return;
    }
    std::int32_t value = 0;
    if (!ParseRegisterExpression(cx, pos, kRegisterLimit, value)) return;
    switch (in.Operand) {
      case Op::File:
        word = static_cast<std::uint16_t>(word + (value & 0x7F));
        break;
      case Op::FileDest: {
        word = static_cast<std::uint16_t>(word + (value & 0x7F));
        const char* dest = WordAt(cx, pos);
        if (dest == nullptr || IsComment(dest)) {
          ReportError(cx, "Expecting a Destination (F or W)");
          return;
        }
        if (std::strcmp(dest, "F") == 0 || std::strcmp(dest, "f") == 0) {
          word = static_cast<std::uint16_t>(word + 0x80);
        } else if (std::strcmp(dest, "W") != 0 && std::strcmp(dest, "w") != 0) {
          ReportErrorOn(cx, dest, Format("Illegal Destination (W or F): %s", dest));
          return;
        }
        ++pos;
        break;
      }
      case Op::FileBit: {
        word = static_cast<std::uint16_t>(word + (value & 0x7F));
        const char* bitWord = WordAt(cx, pos);
        if (bitWord == nullptr || IsComment(bitWord)) {
          ReportError(cx, "Expecting a BIT for operation");
          return;
        }
        std::int32_t bit = 0;
        if (!ParseRegisterExpression(cx, pos, kBitLimit, bit)) return;
        word = static_cast<std::uint16_t>(word + bit * 0x80);
        break;
      }
      case Op::Literal8: word = static_cast<std::uint16_t>(word + (value & 0xFF)); break;
      case Op::Literal7: word = static_cast<std::uint16_t>(word + (value & 0x7F)); break;
      case Op::Literal6: word = static_cast<std::uint16_t>(word + (value & 0x3F)); break;
      default: break;
    }
  }
  if (!NothingAfter(cx, pos) || !RoomFor(cx, 1)) return;
  EmitAsmWord(cx, word);
}

}  // namespace

const AsmInstruction* FindAsmInstruction(const char* mnemonic, bool fourteenBit) {
  if (const AsmInstruction* in = FindIn(kMidRange, mnemonic)) return in;
  return fourteenBit ? nullptr : FindIn(kEnhancedAdditions, mnemonic);
}

bool AssembleLine(CompileContext& cx) {
  if (cx.Console) return false;
  int pos = cx.StatementStart;

  // 1. Label, or the name of an EQUATE.
  if (const char* colon = WordAt(cx, pos); colon != nullptr && std::strcmp(colon, ":") == 0) {
    const char* name = WordAt(cx, pos + 1);
    if (name == nullptr) {
      ReportError(cx, "Expecting a label name after ':'");
      return true;
    }
    if (!IsValidSymbol(cx, name)) {
      ReportErrorOn(cx, name, Format("Invalid symbol for label: %s", name));
      return true;
    }
    pos += 2;
    int symbol = FindAsmName(cx, name);
    if (symbol < 0) {
      // 2. EQU.
      if (const char* next = WordAt(cx, pos); next != nullptr && std::strcmp(next, "EQU") == 0) {
        AssembleEquate(cx, name, pos + 1);
        return true;
      }
      symbol = AddSymbol(cx, false, name, KindAsmLabel, static_cast<std::int32_t>(kLabelPending));
      if (symbol < 0) return true;
    }
    if (!IsOpenAsmLabel(cx, symbol)) {
      ReportErrorOn(cx, name, Format("Non-unique symbol for label: %s", name));
      return true;
    }
    if (!PlaceLabel(cx, symbol)) return true;
    MoveDefinitionPlace(cx, symbol, name);
  }

  // 3. Nothing more on the line.
  const char* word = WordAt(cx, pos);
  if (word == nullptr || IsComment(word)) return true;

  // 4. ORG.
  if (std::strcmp(word, "ORG") == 0) {
    AssembleOrg(cx, pos + 1);
    return true;
  }

  // 5. Headers define names only.
  if (cx.BlockState == kAsmHeaderBody) {
    ReportError(cx, "Code generating Operands are not allowed in ASM headers");
    return true;
  }

  // 6. XCALL and the mnemonics of the selected set.
  if (std::strcmp(word, "XCALL") == 0) {
    AssembleXcall(cx, pos + 1);
    return true;
  }
  const AsmInstruction* in = FindAsmInstruction(word, cx.AsmFourteenBit);
  if (in == nullptr) return false;
  AssembleInstruction(cx, *in, pos + 1);
  return true;
}

}  // namespace kestrel
