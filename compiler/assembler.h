// The embedded PIC assembler: receives the lines of ASMFUNCTION and
// ASMHEADER bodies from the statement dispatch.
#pragma once

namespace kestrel {

// Instruction set of the line being assembled: true for the 14-bit set
// (a define named VOLMARASM exists), false for the enhanced set.  Set by
// the statement dispatch before each AssembleLine call.
extern bool AsmFourteenBit;

// Assembles the statement in WordList from StatementStart; false when the
// line is not a recognised assembly line.
bool AssembleLine();

}  // namespace kestrel
