// Statement dispatch: block state, line prefixes and the keyword branches.
#pragma once

#include <vector>

#include "kestrel/compiler.h"

namespace kestrel {

// Block states of a FUNCTION: its header (PARAMETER and LOCAL lines) and,
// after BEGIN, its body.
inline constexpr int kFunctionHeader = 2;
inline constexpr int kFunctionBody = -kFunctionHeader;
// The statement dispatch's state.
struct StatementState {
  int StatementStart = 0;    // index in WordList of the word being compiled
  int BlockState = 0;        // 0 outside blocks; see the block states above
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
