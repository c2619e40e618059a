// Kestrel source text as the compiler's reader splits it, for the
// language service: lines, the words of each statement with their places,
// and the blocks the statements open and close.  Works on any text, also
// one that does not compile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::language {

// The lines of a text: line n (from 1) without its line end.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  int Count() const { return static_cast<int>(starts_.size()); }
  std::string_view Line(int line) const;  // "" outside the text

 private:
  std::string_view text_;
  std::vector<size_t> starts_;  // offset of each line's first byte
};

struct ScannedWord {
  int line = 1;
  int column = 0;
  int endColumn = 0;
  bool literal = false;    // a quoted text
  bool connector = false;  // one of ! ( ) : @ [ ] |
};

// One statement: its words, over one or more physical lines ("~").
struct ScannedStatement {
  int firstLine = 1;
  int lastLine = 1;
  std::vector<ScannedWord> words;
};

struct ScannedText {
  std::vector<ScannedStatement> statements;  // in order; a line without words has none
  std::vector<int> statementOfLine;          // per line (index line-1): its statement, or -1
  std::vector<int> commentColumn;            // per line: where its ";" comment starts, or -1
};

ScannedText ScanText(std::string_view text);

// A word as the compiler compares names: upper case, 16 characters.
std::string NameKey(std::string_view word);

// The index of the statement's first word after the line prefixes
// (IFDEF name, IFNDEF name, BREAK, WATCH).
size_t StatementHead(const ScannedStatement& s, const LineIndex& lines);

std::string WordText(const ScannedWord& w, const LineIndex& lines);

enum class BlockKind { Procedure, Assembly, Record, If, Loop, Branch };

struct Block {
  BlockKind kind = BlockKind::If;
  int startLine = 1;   // the opening statement's first line
  int endLine = 1;     // the closing statement's last line (the text's last line when never closed)
  int nameWord = -1;   // a procedure's or record's name: its word in statements[statement]
  int statement = -1;  // the opening statement
};

// Every block of the text, by opening line.  A procedure or record left
// open ends before the next one starts.
std::vector<Block> ScanBlocks(const ScannedText& scan, const LineIndex& lines);

}  // namespace kestrel::language
