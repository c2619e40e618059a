#include "source_reader.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "compile_context.h"
#include "report.h"

namespace kestrel {

namespace {

void CopyCut(char* dest, const std::string& src, int max) {
  const size_t n = std::min(src.size(), static_cast<size_t>(max));
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Finds `path` with each component matched case-insensitively.
std::string ResolveAnyCase(const std::string& path) {
  std::string resolved = path.empty() || path[0] != '/' ? "" : "/";
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    const std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    const std::string folder = resolved.empty() ? "." : resolved;
    std::string candidate = resolved + (resolved.empty() || resolved.back() == '/' ? "" : "/") + part;
    if (!Exists(candidate)) {
      DIR* dir = ::opendir(folder.c_str());
      if (!dir) return path;
      bool found = false;
      while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
          candidate = resolved + (resolved.empty() || resolved.back() == '/' ? "" : "/") + entry->d_name;
          found = true;
          break;
        }
      }
      ::closedir(dir);
      if (!found) return path;
    }
    resolved = candidate;
  }
  return resolved;
}

}  // namespace

std::FILE* OpenFileAnyCase(const std::string& name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  if (!Exists(path)) path = ResolveAnyCase(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return nullptr;  // errno set by stat
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  return std::fopen(path.c_str(), "rb");
}

void ResetSourceReader(CompileContext& cx) {
  while (cx.fileTop >= 0) CloseSourceFile(cx);
  cx.recordedCount = 0;
  cx.lineLength = cx.linePos = 0;
  cx.TextStart = cx.TextPos = 0;
  cx.WordCount = 0;
  cx.DefineWordTop = MaxWords(cx.Console);
}

int OpenSourceFile(CompileContext& cx, const char* name, bool record) {
  if (cx.fileTop + 1 >= kMaxSourceFiles) {
    ReportError(cx, Format("Source files nested too deeply (at most %d): %s", kMaxSourceFiles, name));
    return -1;
  }
  if (record && cx.recordedCount >= kMaxRecordedFiles) {
    ReportError(cx, Format("Too many library and include files (at most %d): %s", kMaxRecordedFiles, name));
    return -1;
  }
  // The console profile opens a file by the name as written; the full
  // profile tries the three search folders in order.
  const std::string* folders[3] = {&cx.SourceDir, &cx.LibPathDir, &cx.DefaultLibraryDir};
  const int folderCount = cx.Console ? 1 : 3;
  const DiskSources disk;
  const SourceProvider& sources = cx.sources ? *cx.sources : disk;
  int err = ENOENT;
  for (int i = 0; i < folderCount; ++i) {
    std::string path = cx.Console ? std::string() : *folders[i];
    path += name;
    if (path.size() > static_cast<size_t>(kPathMax)) path.resize(kPathMax);
    SourceFileEntry& e = cx.fileStack[cx.fileTop + 1];
    if (!sources.Read(path, e.Text, err)) continue;
    ++cx.fileTop;
    CopyCut(e.Path, path, kStackPathMax);
    e.LineCount = 0;
    e.Pos = 0;
    e.IsLibrary = cx.fileTop > 0 && cx.fileStack[cx.fileTop - 1].IsLibrary;
    if (record) CopyCut(cx.recordedFiles[cx.recordedCount++], path, kRecordedPathMax);
    return 0;
  }
  // Told on standard error when the files come from the disk by default,
  // as kestrelx always has.
  if (!cx.sources) {
    errno = err;
    std::perror("Unable to open");
  }
  errno = err;
  return -1;
}

bool IsRecordedFile(CompileContext& cx, const char* name) {
  const std::string* folders[3] = {&cx.SourceDir, &cx.LibPathDir, &cx.DefaultLibraryDir};
  const int folderCount = cx.Console ? 1 : 3;
  for (int i = 0; i < folderCount; ++i) {
    std::string path = (cx.Console ? std::string() : *folders[i]) + name;
    if (path.size() > static_cast<size_t>(kPathMax)) path.resize(kPathMax);
    if (path.size() > static_cast<size_t>(kRecordedPathMax)) path.resize(kRecordedPathMax);
    for (int r = 0; r < cx.recordedCount; ++r)
      if (path == cx.recordedFiles[r]) return true;
  }
  return false;
}

void CloseSourceFile(CompileContext& cx) {
  if (cx.fileTop < 0) return;
  --cx.fileTop;
}

void ReleaseSourceTexts(CompileContext& cx) {
  for (SourceFileEntry& e : cx.fileStack) std::string().swap(e.Text);
}

int ReadSourceLine(CompileContext& cx) {
  while (cx.fileTop >= 0) {
    SourceFileEntry& e = cx.fileStack[cx.fileTop];
    const std::string& text = e.Text;
    int n = 0;
    bool atEnd = false;
    // A carriage return in front of a line feed is dropped; a lone one is
    // an ordinary character.  The line feed is kept, as the splitter ends
    // the statement on it.
    while (n < kPhysicalLineSize - 1) {
      if (e.Pos >= text.size()) {
        atEnd = true;
        break;
      }
      char c = text[e.Pos++];
      if (c == '\r' && e.Pos < text.size() && text[e.Pos] == '\n') {
        c = '\n';
        ++e.Pos;
      }
      cx.physicalLine[n++] = c;
      if (c == '\n') break;
    }
    // A file's last line ends with the file, line feed or not: it is never
    // glued to the next line read, nor dropped.
    if (atEnd && n > 0 && cx.physicalLine[n - 1] != '\n') cx.physicalLine[n++] = '\n';
    if (n > 0) {
      ++e.LineCount;
      cx.lineLength = n;
      cx.linePos = 0;
      return n;
    }
    // The primary file stays open at its end, so that what is reported
    // about the end of the source names it and its last line; the run
    // closes it.
    if (cx.fileTop == 0) break;
    CloseSourceFile(cx);
  }
  cx.lineLength = cx.linePos = 0;
  return -1;
}

void ClearStatement(CompileContext& cx) {
  cx.TextPos = cx.TextStart < LineTextSize(cx.Console) ? cx.TextStart : LineTextSize(cx.Console);
  cx.LineText[cx.TextPos] = '\0';
  cx.WordList[0] = cx.TextPos;
  cx.WordCount = 1;
}

const char* CurrentSourcePath(CompileContext& cx) { return cx.fileTop >= 0 ? cx.fileStack[cx.fileTop].Path : ""; }
int CurrentSourceLine(CompileContext& cx) { return cx.fileTop >= 0 ? cx.fileStack[cx.fileTop].LineCount : 0; }
int SourceFileDepth(CompileContext& cx) { return cx.fileTop + 1; }

namespace {

enum class WordState { BetweenWords, AfterConnector, InWord };
enum class Continuation { None, SkipRest, AwaitTilde };

// Builds one statement's words.  Storing stops at the text and word limits
// (each reported once); the words built so far are kept.
class Splitter {
 public:
  explicit Splitter(CompileContext& cx) : cx_(cx), textLimit_(LineTextSize(cx.Console)) {
    cx_.TextPos = cx_.TextStart;
    if (cx_.TextPos >= textLimit_) {  // DEFINE texts fill the store
      cx_.TextPos = textLimit_;
      full_ = discarding_ = true;
    }
    cx_.WordCount = 0;
    cx_.WordList[0] = cx_.TextPos;
    wordStart_ = cx_.TextPos;
  }

  void Store(char ch) {
    if (full_) return;
    cx_.LineText[cx_.TextPos++] = ch;
    if (cx_.TextPos >= textLimit_) {
      ReportError(cx_, "Line too long");
      full_ = true;
    }
  }

  // A word begins with the character just read.
  void StartWord() {
    startLine_ = CurrentSourceLine(cx_);
    startColumn_ = cx_.linePos - 1;
    if (full_) return;
    wordStart_ = cx_.TextPos;
  }

  // The word ends before column `end` of the line being read.
  void EndWord(bool upperCase, int end) {
    if (discarding_) return;
    const int w = cx_.WordCount;
    cx_.WordLine[w] = startLine_;
    cx_.WordColumn[w] = startColumn_;
    // A word continued on the next line ("~") ends where its text does.
    cx_.WordEnd[w] = CurrentSourceLine(cx_) == startLine_ ? end : startColumn_ + (cx_.TextPos - wordStart_);
    if (upperCase)
      for (int i = wordStart_; i < cx_.TextPos; ++i)
        cx_.LineText[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(cx_.LineText[i])));
    cx_.LineText[cx_.TextPos] = '\0';  // the store has one byte beyond its limit for this
    cx_.WordList[cx_.WordCount++] = wordStart_;
    if (full_) {
      discarding_ = true;
    } else {
      ++cx_.TextPos;
      if (cx_.TextPos >= textLimit_) {
        ReportError(cx_, "Line too long");
        full_ = discarding_ = true;
      }
    }
    if (!discarding_ && cx_.WordCount >= std::max(1, std::min(cx_.DefineWordTop, MaxWords(cx_.Console)))) {
      ReportError(cx_, "Too many words in a single line");
      full_ = discarding_ = true;
    }
    wordStart_ = cx_.TextPos;
  }

  void EnsureOneWord() {
    if (cx_.WordCount > 0) return;
    cx_.LineText[cx_.TextPos] = '\0';
    cx_.WordList[0] = cx_.TextPos;
    cx_.WordLine[0] = CurrentSourceLine(cx_);
    cx_.WordColumn[0] = cx_.WordEnd[0] = -1;
    cx_.WordCount = 1;
  }

 private:
  CompileContext& cx_;  // the run whose statement is split
  const int textLimit_;  // the statement text store of its profile
  int wordStart_ = 0;
  int startLine_ = 0;  // place in the file of the word being built
  int startColumn_ = 0;
  bool full_ = false;        // no more characters are stored
  bool discarding_ = false;  // no more words are made
};

int HexValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// What a character read means before its literal or word.
enum class LineStep { Consumed, StatementEnds, Other };

// The state of the statement being read.
struct StatementReading {
  explicit StatementReading(CompileContext& cx) : s(cx) {}
  Splitter s;
  WordState state = WordState::BetweenWords;
  Continuation cont = Continuation::None;
  bool inLiteral = false;
  bool escapePending = false;
  int hexExpected = 0;
  int decExpected = 0;
  int escaped = 0;
};

// "~" continues the statement: the rest of its line is skipped and the
// next line's text starts after its own "~".  A line's end without one
// ends the statement.
LineStep ReadContinuation(CompileContext& cx, StatementReading& st, char ch) {
  if (st.cont == Continuation::SkipRest) {
    if (ch == '\n') st.cont = Continuation::AwaitTilde;
    return LineStep::Consumed;
  }
  if (st.cont == Continuation::AwaitTilde) {
    if (ch == '\n') {
      ReportError(cx, "Line extension not continued on next line");
      return LineStep::StatementEnds;
    }
    if (ch == kContinuationChar) st.cont = Continuation::None;
    return LineStep::Consumed;
  }
  if (ch == kContinuationChar) {
    st.cont = Continuation::SkipRest;
    return LineStep::Consumed;
  }
  if (ch == '\n') return LineStep::StatementEnds;
  return LineStep::Other;
}

// A literal's escape sequence: "\x" and two hexadecimal digits, "\d" and
// three decimal digits, "\r", "\l", or "\" and the character itself.
// False when `ch` is not part of one.
bool ReadEscape(CompileContext& cx, StatementReading& st, char ch) {
  if (st.hexExpected > 0) {
    const int v = HexValue(static_cast<unsigned char>(ch));
    if (v < 0)
      ReportError(cx, "Illegal hexidecimal value in literal escape sequence.");
    else
      st.escaped = st.escaped * 16 + v;
    if (--st.hexExpected == 0) st.s.Store(static_cast<char>(st.escaped));
    return true;
  }
  if (st.decExpected > 0) {
    if (ch < '0' || ch > '9')
      ReportError(cx, "Illegal decimal value in literal escape sequence.");
    else
      st.escaped = (st.escaped * 10 + (ch - '0')) & 0xFF;
    if (--st.decExpected == 0) st.s.Store(static_cast<char>(st.escaped));
    return true;
  }
  if (!st.escapePending) return false;
  st.escapePending = false;
  st.escaped = 0;
  switch (ch) {
    case 'x': case 'X': st.hexExpected = 2; break;
    case 'd': case 'D': st.decExpected = 3; break;
    case 'r': case 'R': st.s.Store('\r'); break;
    case 'l': case 'L': st.s.Store('\n'); break;
    default: st.s.Store(ch); break;
  }
  return true;
}

// A character inside a literal, at column `here`: an escape's, the
// closing quote (either kind) ending the literal's word, "\" starting an
// escape, or a character of the literal kept as written.
void ReadLiteralChar(CompileContext& cx, StatementReading& st, char ch, int here) {
  if (ReadEscape(cx, st, ch)) return;
  if (IsQuoteChar(ch)) {
    st.inLiteral = false;
    st.s.EndWord(false, here + 1);
    st.state = WordState::BetweenWords;
  } else if (ch == kEscapeChar) {
    st.escapePending = true;
  } else {
    st.s.Store(ch);
  }
}

// A quote starts a literal's word, the quote kept as its first character.
void StartLiteral(StatementReading& st, char quote) {
  st.s.StartWord();
  st.s.Store(quote);
  st.inLiteral = true;
  st.state = WordState::BetweenWords;
}

// A connector character at column `here` is a word of its own.
void ReadConnector(StatementReading& st, char ch, int here) {
  st.s.StartWord();
  st.s.Store(ch);
  st.s.EndWord(false, here + 1);
  st.state = WordState::AfterConnector;
}

// Between words (or after a connector): a quote starts a literal, a
// connector is a word, a separator is passed over, any other character
// starts a word.
void ReadBetweenWords(StatementReading& st, char ch, int here) {
  if (IsQuoteChar(ch)) {
    StartLiteral(st, ch);
  } else if (IsConnectorChar(ch)) {
    ReadConnector(st, ch, here);
  } else if (IsSeparatorChar(ch)) {
    st.state = WordState::BetweenWords;
  } else {
    st.s.StartWord();
    st.s.Store(ch);
    st.state = WordState::InWord;
  }
}

// Inside a word: a quote, connector or separator ends it (upper-cased)
// before column `here` and is read as between words; any other character
// is kept.
void ReadInWord(StatementReading& st, char ch, int here) {
  if (IsQuoteChar(ch)) {
    st.s.EndWord(true, here);
    StartLiteral(st, ch);
  } else if (IsConnectorChar(ch)) {
    st.s.EndWord(true, here);
    ReadConnector(st, ch, here);
  } else if (IsSeparatorChar(ch)) {
    st.s.EndWord(true, here);
    st.state = WordState::BetweenWords;
  } else {
    st.s.Store(ch);
  }
}

// The statement's end: an open literal or word ends there, an
// unterminated literal or escape is reported, and the statement has at
// least one (empty) word.
void FinishStatement(CompileContext& cx, StatementReading& st) {
  const int end = cx.linePos > 0 ? cx.linePos - 1 : 0;  // the statement's end on its last line
  if (st.inLiteral) {
    st.s.EndWord(false, end);
    ReportError(cx, "Unterminated literal string");
  }
  if (st.escapePending || st.hexExpected > 0 || st.decExpected > 0) ReportError(cx, "Incomplete escape sequence");
  if (st.state == WordState::InWord) st.s.EndWord(true, end);
  st.s.EnsureOneWord();
}

}  // namespace

// One statement read into words, over as many lines as "~" continues it;
// a ";" starts a comment to the line's end.  -1 at the end of the source.
int ReadStatement(CompileContext& cx) {
  StatementReading st(cx);
  cx.linePos = cx.lineLength;  // every statement starts on a new physical line
  for (;;) {
    if (cx.linePos >= cx.lineLength && ReadSourceLine(cx) < 0) return -1;
    const char ch = cx.physicalLine[cx.linePos++];
    const int here = cx.linePos - 1;  // column of ch
    const LineStep step = ReadContinuation(cx, st, ch);
    if (step == LineStep::StatementEnds) break;
    if (step == LineStep::Consumed) continue;
    if (st.inLiteral) {
      ReadLiteralChar(cx, st, ch, here);
      continue;
    }
    if (ch == kCommentChar) {
      cx.linePos = cx.lineLength;  // the rest of the line is a comment
      break;
    }
    if (st.state == WordState::InWord)
      ReadInWord(st, ch, here);
    else
      ReadBetweenWords(st, ch, here);
  }
  FinishStatement(cx, st);
  return 0;
}

}  // namespace kestrel
