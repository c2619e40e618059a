// Statement dispatch: block state, line prefixes and the keyword branches.
#pragma once

namespace kestrel {

extern int StatementStart;  // index in WordList of the word being compiled
extern int BlockState;      // 0 outside blocks; see the block table

// Block states of a FUNCTION: its header (PARAMETER and LOCAL lines) and,
// after BEGIN, its body.
inline constexpr int kFunctionHeader = 2;
inline constexpr int kFunctionBody = -kFunctionHeader;
extern bool Handled;        // a dispatch branch has taken the statement
extern bool BreakMark;      // the line begins with BREAK
extern bool WatchMark;      // the line begins with WATCH
extern bool GosubLine;      // the statement is a GOSUB (its call's link slots stay until RETURN)
extern bool VerboseMode;

// Passes of DEFINE replacement over one statement before the replacement
// is taken to be endless (a define that names itself).
inline constexpr int kMaxDefinePasses = 64;

void ResetStatementState();

// Compiles the statement that ReadStatement left in WordList and returns
// LineStatus.
int CompileStatement();

// Writes the two verbose listing lines of the current statement.
void VerboseListing();

// The word `offset` places after the one at StatementStart, or nullptr
// when the statement has no such word.
const char* StatementWord(int offset);

}  // namespace kestrel
