// Statement dispatch: block state, line prefixes and the keyword branches.
#pragma once

namespace kestrel {

extern int StatementStart;  // index in WordList of the word being compiled
extern int BlockState;      // 0 outside blocks; see the block table
extern bool Handled;        // a dispatch branch has taken the statement
extern int AbsorbedStatements;
extern bool BreakMark;      // the line begins with BREAK
extern bool WatchMark;      // the line begins with WATCH
extern bool VerboseMode;

void ResetStatementState();

// Compiles the statement that ReadStatement left in WordList and returns
// LineStatus.
int CompileStatement();

// Writes the two verbose listing lines of the current statement.
void VerboseListing();

}  // namespace kestrel
