// The embedded PIC assembler: receives the lines of ASMFUNCTION and
// ASMHEADER bodies from the statement dispatch.
#pragma once

#include <cstdint>

namespace kestrel {

struct CompileContext;

struct AssemblerState {
  // Instruction set of the line being assembled: true for the 14-bit set
  // (a define named VOLMARASM exists), false for the enhanced set.  Set by
  // the statement dispatch before each AssembleLine call.
  bool AsmFourteenBit = false;
};

// Assembles the statement in WordList from StatementStart; false when the
// line is not a recognised assembly line.
bool AssembleLine(CompileContext& cx);

// Operand forms of the instruction tables.
enum class AsmOperand {
  None,      // the base word alone
  FileDest,  // register, destination F or W
  File,      // register
  FileBit,   // register, bit 0..7
  Literal8,
  Literal7,
  Literal6,
  Label,     // GOTO, CALL, BRA: address filled in by the link
};

struct AsmInstruction {
  const char* Mnemonic;
  std::uint16_t Base;  // the instruction word with every operand field 0
  AsmOperand Operand;
};

// The instruction of that mnemonic in the 14-bit set (fourteenBit) or the
// enhanced set, or nullptr.
const AsmInstruction* FindAsmInstruction(const char* mnemonic, bool fourteenBit);

// Base words of the label instructions, as the link recognises them.
inline constexpr std::uint16_t kAsmBraBase = 0x3200;
inline constexpr std::uint16_t kAsmBraMask = 0x3E00;

}  // namespace kestrel
