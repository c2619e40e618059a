// Statement dispatch: block state, line prefixes and the keyword branches.
#pragma once

#include <vector>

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

// A word that the dispatch recognises at the start of a statement: a line
// prefix, a keyword or its short form.  For editors that highlight source.
struct StatementKeyword {
  const char* word;
  bool directive;  // a compiler directive (IFDEF, DEFINE, LIBRARY, MEMORY, ...), else a statement
};

// Every word of the dispatch in this profile: the line prefixes, then the
// keyword table in the order it is tried, each keyword before its short
// form.
std::vector<StatementKeyword> StatementKeywords();

}  // namespace kestrel
