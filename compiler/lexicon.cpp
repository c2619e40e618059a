// The lexicon's statement words (kestrel/lexicon.h) over the table the
// statement dispatch reads (statement_words.h).
#include "kestrel/lexicon.h"

#include <cstring>

#include "statement_words.h"

namespace kestrel {

// Returns the whole table the statement dispatch reads, in dispatch order, so callers see the same
// entries the compiler tries.
std::span<const StatementEntry> StatementEntries() { return kStatementWordTable; }

// Position 1 maps to arguments[0], and the loop stops at the first None. Example: arguments {Type,
// NewName, None} with rest Expression gives Type for 1, NewName for 2, and Expression for 3 and
// beyond; 0 or less gives None.
ArgumentKind ArgumentAt(const StatementEntry& w, int position) {
  if (position < 1) return ArgumentKind::None;
  for (int i = 0; i < kListedArguments && w.arguments[i] != ArgumentKind::None; ++i)
    if (i == position - 1) return w.arguments[i];
  return w.rest;
}

// Only entries marked fullOnly are left out, and only for the console profile.
bool InProfile(const StatementEntry& w, Profile profile) { return !(w.fullOnly && profile == Profile::Console); }

// Exact comparison in table order, so the first matching entry wins and the caller must upper-case
// the word first.
const StatementEntry* FindStatementEntry(std::string_view word) {
  for (const StatementEntry& w : kStatementWordTable)
    if (word == w.word || (w.shortForm && word == w.shortForm)) return &w;
  return nullptr;
}

std::vector<StatementKeyword> StatementKeywords(Profile profile) {
  std::vector<StatementKeyword> words;
  for (const StatementEntry& w : kStatementWordTable) {
    if (!InProfile(w, profile)) continue;
    // Condition prefixes count as directives for highlighting; Mark prefixes and statements do
    // not.
    const bool directive = w.kind == StatementClass::Directive || w.kind == StatementClass::Condition;
    words.push_back({w.word, directive});
    if (w.shortForm) words.push_back({w.shortForm, directive});
  }
  return words;
}

}  // namespace kestrel
