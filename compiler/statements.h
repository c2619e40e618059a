// Statement dispatch: block state, line prefixes and the keyword branches.
#pragma once

#include <vector>

#include "kestrel/compiler.h"

namespace kestrel {

// Block states: where the statement being compiled stands.  A block opens
// in its header state (PARAMETER, LOCAL and DEFINE lines); BEGIN negates
// the state, so each body is its header negated.
inline constexpr int kOutsideBlocks = 0;
inline constexpr int kOperationHeader = 1;                // OPERATION
inline constexpr int kOperationBody = -kOperationHeader;  // its lines of token bytes
inline constexpr int kFunctionHeader = 2;                 // FUNCTION, EQUIVALENT
inline constexpr int kFunctionBody = -kFunctionHeader;
inline constexpr int kRecordBlock = 4;                        // RECORD: FIELD lines
inline constexpr int kAsmFunctionHeader = 5;                  // ASMFUNCTION
inline constexpr int kAsmFunctionBody = -kAsmFunctionHeader;  // its assembly lines
inline constexpr int kAsmXcallBody = -6;                      // ASMXCALL: its lines of instruction words
inline constexpr int kAsmHeaderBody = -7;                     // ASMHEADER: assembly lines that only define names
// The statement dispatch's state.
struct StatementState {
  int StatementStart = 0;    // index in WordList of the word being compiled
  int BlockState = kOutsideBlocks;  // one of the block states above
  bool Handled = false;      // a dispatch branch has taken the statement
  bool BreakMark = false;    // the line begins with BREAK
  bool WatchMark = false;    // the line begins with WATCH
  bool GosubLine = false;    // the statement is a GOSUB (its call's link slots stay until RETURN)
  bool VerboseMode = false;  // the verbose listing is on
};

// Passes of DEFINE replacement over one statement before the replacement
// is taken to be endless (a define that names itself).
inline constexpr int kMaxDefinePasses = 64;

void ResetStatementState(CompileContext& cx);

// Compiles the statement that ReadStatement left in WordList and returns
// LineStatus.
int CompileStatement(CompileContext& cx);

// Writes the two verbose listing lines of the current statement.
void VerboseListing(CompileContext& cx);

// The word `offset` places after the one at StatementStart, or nullptr
// when the statement has no such word.
const char* StatementWord(CompileContext& cx, int offset);

}  // namespace kestrel
