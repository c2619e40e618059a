/*
 * Splits a source text into physical lines, then into statements and their words as the reader
 * does, and finds the blocks those statements open and close. ScanText drives a Scanner over a
 * LineIndex, filling the per-line tables and the statement list; StatementHead and NameKey then
 * let ScanBlocks find each statement's keyword, compared in upper case. Words keep only their line
 * and columns, so WordText needs a LineIndex of the same text to read them back. Nothing here
 * needs the text to compile: unclosed quotes, continuations and blocks all end somewhere.
 */
#include "source_scan.h"

#include <algorithm>
#include <cctype>

#include "kestrel/lexicon.h"

namespace kestrel::language {

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && i + 1 < text.size()) starts_.push_back(i + 1);
}

// Lines outside 1..Count give an empty view; a trailing carriage return is cut, so CRLF texts read
// like LF ones while columns stay byte offsets.
std::string_view LineIndex::Line(int line) const {
  if (line < 1 || line > Count()) return {};
  const size_t start = starts_[static_cast<size_t>(line - 1)];
  size_t end = text_.find('\n', start);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view l = text_.substr(start, end - start);
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return l;
}

// Only the first kNameLength bytes count, so two names that agree there get the same key; toupper
// goes through unsigned char so bytes above 127 stay defined.
std::string NameKey(std::string_view word) {
  std::string key(word.substr(0, kNameLength));
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Both columns are clamped to the line, so a word whose places run past the line given (say, of a
// shorter, newer text) yields a shortened or empty string rather than reading out of range.
std::string WordText(const ScannedWord& w, const LineIndex& lines) {
  const std::string_view line = lines.Line(w.line);
  const size_t from = std::min(static_cast<size_t>(w.column), line.size());
  const size_t to = std::clamp(static_cast<size_t>(w.endColumn), from, line.size());
  return std::string(line.substr(from, to - from));
}

namespace {

// None: plain reading; SkipRest: a "~" was seen and the rest of this line is dropped; AwaitTilde:
// on the next line, everything up to its first "~" is dropped.
enum class Continuation { None, SkipRest, AwaitTilde };

// The reader's splitting, line by line: words, quoted texts, comments and
// lines continued with "~" (the rest of the line is dropped, and the next
// line up to its first "~").
class Scanner {
 public:
  explicit Scanner(ScannedText& out) : out_(out) {}

  // Words go into the open statement, which is only finished at a line end not continued by "~",
  // so one statement may span several calls.
  void ScanLine(int line, std::string_view text) {
    if (!open_) Begin(line);
    current_.lastLine = line;
    for (int col = 0; col < static_cast<int>(text.size()); ++col) {
      const char ch = text[static_cast<size_t>(col)];
      // Tested before anything else: after a "~" on this line no later character counts, not even
      // a ";" or a quote.
      if (cont_ == Continuation::SkipRest) break;
      if (cont_ == Continuation::AwaitTilde) {
        if (ch == kContinuationChar) {
          cont_ = Continuation::None;
          // A quoted text broken by "~" resumes as a new literal word just after the "~" on the
          // next line, so one quoted text may give several words.
          if (inLiteral_) StartWord(line, col + 1, true);
        }
        continue;
      }
      if (ch == kContinuationChar) {
        EndWord(col);
        cont_ = Continuation::SkipRest;
        continue;
      }
      if (inLiteral_) {
        Literal(ch, col);
        continue;
      }
      if (ch == kCommentChar) {
        EndWord(col);
        // The ";" column is kept per line, index line-1; the rest of the line is not read.
        out_.commentColumn[static_cast<size_t>(line - 1)] = col;
        break;
      }
      if (IsQuoteChar(ch)) {
        EndWord(col);
        StartWord(line, col, true);
        inLiteral_ = true;
        // A fresh quoted text starts with no escape pending.
        escape_ = 0;
      } else if (IsConnectorChar(ch)) {
        EndWord(col);
        StartWord(line, col, false);
        // A connector is always a one-byte word of its own, even written against other characters:
        // "A(B" gives A, ( and B.
        word_.connector = true;
        EndWord(col + 1);
      } else if (IsSeparatorChar(ch)) {
        EndWord(col);
      } else if (!inWord_) {
        StartWord(line, col, false);
      }
    }
    // The line's end.
    if (cont_ == Continuation::SkipRest) {
      // Returning before Finish keeps the statement open for the next line; the word was already
      // ended at the "~".
      cont_ = Continuation::AwaitTilde;
      return;
    }
    // A line read in AwaitTilde that holds no "~" is dropped whole, and the statement ends with
    // it.
    if (cont_ == Continuation::AwaitTilde) cont_ = Continuation::None;  // not continued: the statement ends
    EndWord(static_cast<int>(text.size()));
    // An unclosed quote ends with its line unless the line was continued.
    inLiteral_ = false;
    Finish();
  }

  // Closes a statement still open when the text ends, as after a "~" on the last line.
  void End() {
    EndWord(word_.endColumn);
    Finish();
  }

 private:
  void Begin(int line) {
    current_ = ScannedStatement{};
    current_.firstLine = current_.lastLine = line;
    open_ = true;
  }

  void StartWord(int line, int col, bool literal) {
    word_ = ScannedWord{line, col, col, literal, false};
    inWord_ = true;
  }

  void EndWord(int col) {
    if (!inWord_) return;
    // endColumn never falls below column, so a word's length is never negative.
    word_.endColumn = std::max(col, word_.column);
    current_.words.push_back(word_);
    inWord_ = false;
  }

  // A character of a quoted text: escapes (\x two hex digits, \d three
  // decimal digits, \ and one character) and the closing quote.
  void Literal(char ch, int col) {
    // escape_ counts what an escape still covers: "\x41" sets -1 at "\", 2 at "x", then 1 and 0 on
    // the digits, and none of these characters can close the text.
    if (escape_ > 0) {
      --escape_;
      return;
    }
    if (escape_ < 0) {
      escape_ = (ch == 'x' || ch == 'X') ? 2 : (ch == 'd' || ch == 'D') ? 3 : 0;
      return;
    }
    if (ch == kEscapeChar) {
      escape_ = -1;
    } else if (IsQuoteChar(ch)) {
      // The word's end takes in the closing quote.
      EndWord(col + 1);
      inLiteral_ = false;
    }
  }

  void Finish() {
    if (!open_) return;
    open_ = false;
    // A statement with no words (a blank or comment-only line, or one dropped by a continuation)
    // is not kept, and its lines keep -1 in statementOfLine.
    if (current_.words.empty()) return;
    const int index = static_cast<int>(out_.statements.size());
    for (int l = current_.firstLine; l <= current_.lastLine; ++l)
      out_.statementOfLine[static_cast<size_t>(l - 1)] = index;
    out_.statements.push_back(std::move(current_));
  }

  ScannedText& out_;
  ScannedStatement current_;
  ScannedWord word_;
  bool open_ = false;
  bool inWord_ = false;
  bool inLiteral_ = false;
  int escape_ = 0;  // characters of an escape still to come; -1: the one after "\"
  Continuation cont_ = Continuation::None;
};

bool IsAny(const std::string& key, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (key == w) return true;
  return false;
}

}  // namespace

ScannedText ScanText(std::string_view text) {
  const LineIndex lines(text);
  ScannedText out;
  // Both per-line tables start at -1: no statement, no comment.
  out.statementOfLine.assign(static_cast<size_t>(lines.Count()), -1);
  out.commentColumn.assign(static_cast<size_t>(lines.Count()), -1);
  Scanner scanner(out);
  for (int line = 1; line <= lines.Count(); ++line) scanner.ScanLine(line, lines.Line(line));
  scanner.End();
  return out;
}

// Prefixes may repeat: "IFDEF X BREAK FUNCTION ..." gives 3. A Condition as the last word carries
// the result to words.size() or one past it, so callers must test head >= words.size().
size_t StatementHead(const ScannedStatement& s, const LineIndex& lines) {
  size_t head = 0;
  while (head < s.words.size()) {
    const StatementEntry* prefix = FindStatementEntry(NameKey(WordText(s.words[head], lines)));
    if (prefix && prefix->kind == StatementClass::Condition)
      head += 2;  // and the DEFINE's name
    else if (prefix && prefix->kind == StatementClass::Mark)
      head += 1;
    else
      break;
  }
  return head;
}

std::vector<Block> ScanBlocks(const ScannedText& scan, const LineIndex& lines) {
  std::vector<Block> blocks;
  struct Open {
    size_t block;
    bool assembly;  // its body is assembly: only its end counts
  };
  std::vector<Open> open;
  // Pops every block above `depth`, ending it at endLine but never before its own start, so a
  // block closed on the line after it opens still ends on its own line.
  auto closeFrom = [&](size_t depth, int endLine) {
    while (open.size() > depth) {
      Block& b = blocks[open.back().block];
      b.endLine = std::max(b.startLine, endLine);
      open.pop_back();
    }
  };
  // Closes the innermost open block of `kind` (and what is open inside it).
  auto closeKind = [&](auto matches, const ScannedStatement& s) {
    for (size_t i = open.size(); i-- > 0;) {
      if (!matches(open[i])) continue;
      closeFrom(i + 1, s.firstLine - 1);
      closeFrom(i, s.lastLine);
      return;
    }
  };
  for (size_t n = 0; n < scan.statements.size(); ++n) {
    const ScannedStatement& s = scan.statements[n];
    const size_t head = StatementHead(s, lines);
    // A statement made only of prefixes has no keyword and opens or closes nothing.
    if (head >= s.words.size()) continue;
    const std::string key = NameKey(WordText(s.words[head], lines));
    auto opens = [&](BlockKind kind, int nameOffset, bool assembly) {
      if (kind == BlockKind::Procedure || kind == BlockKind::Assembly || kind == BlockKind::Record)
        closeFrom(0, s.firstLine - 1);  // they do not nest: one left open ends here
      Block b;
      b.kind = kind;
      b.startLine = s.firstLine;
      // Stands until a closing statement or the final closeFrom sets the end.
      b.endLine = lines.Count();
      b.statement = static_cast<int>(n);
      // nameOffset counts from the head: "FUNCTION WORD GCD" names word head+2, GCD; when the
      // statement is too short the block keeps -1.
      if (nameOffset >= 0 && head + static_cast<size_t>(nameOffset) < s.words.size())
        b.nameWord = static_cast<int>(head) + nameOffset;
      open.push_back({blocks.size(), assembly});
      blocks.push_back(b);
    };
    // Inside an assembly body only its end and the openers above count; the openers are tested
    // first, so a FUNCTION, RECORD or assembly opener still ends an assembly block, while IF,
    // loops and ENDFUNCTION there are skipped. An ASMFUNCTION is thus closed by ENDASSEMBLE,
    // ENDASM or the next opener.
    const bool inAssembly = !open.empty() && open.back().assembly;
    if (IsAny(key, {"ENDASSEMBLE", "ENDASM"})) {
      closeKind([](const Open& o) { return o.assembly; }, s);
    } else if (IsAny(key, {"FUNCTION", "FUNC", "OPERATION", "OPER"})) {
      opens(BlockKind::Procedure, 2, false);
    } else if (IsAny(key, {"ASMFUNCTION", "ASMFUN"})) {
      opens(BlockKind::Procedure, 2, true);
    } else if (IsAny(key, {"ASMHEADER"})) {
      opens(BlockKind::Assembly, -1, true);
    } else if (IsAny(key, {"ASMXCALL"})) {
      opens(BlockKind::Assembly, 1, true);
    } else if (IsAny(key, {"RECORD", "REC"})) {
      opens(BlockKind::Record, 1, false);
    } else if (inAssembly) {
      continue;
    } else if (IsAny(key, {"ENDFUNCTION", "ENDFUN", "ENDOPERATION", "ENDOP"})) {
      closeKind([&](const Open& o) { return blocks[o.block].kind == BlockKind::Procedure; }, s);
    } else if (IsAny(key, {"ENDRECORD", "ENDREC"})) {
      closeKind([&](const Open& o) { return blocks[o.block].kind == BlockKind::Record; }, s);
    } else if (IsAny(key, {"IF", "IFFORK"})) {
      opens(BlockKind::If, -1, false);
    } else if (IsAny(key, {"WHILE", "REPEAT", "REP"})) {
      opens(BlockKind::Loop, -1, false);
    } else if (IsAny(key, {"BRANCHON"})) {
      opens(BlockKind::Branch, -1, false);
    } else if (key == "ENDIF") {
      closeKind([&](const Open& o) { return blocks[o.block].kind == BlockKind::If; }, s);
    } else if (IsAny(key, {"LOOP", "UNTIL"})) {
      closeKind([&](const Open& o) { return blocks[o.block].kind == BlockKind::Loop; }, s);
    } else if (IsAny(key, {"ENDBRANCH", "ENDBR"})) {
      closeKind([&](const Open& o) { return blocks[o.block].kind == BlockKind::Branch; }, s);
    }
  }
  // Whatever is still open runs to the text's last line.
  closeFrom(0, lines.Count());
  return blocks;
}

}  // namespace kestrel::language
