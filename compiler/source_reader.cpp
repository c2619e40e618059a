#include "source_reader.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "report.h"

namespace kestrel {

std::string SourceDir;
std::string LibPathDir;
std::string DefaultLibraryDir;

char LineText[kLineTextSize + 1];
int TextStart = 0;
int TextPos = 0;
int WordList[kMaxWords];
int WordCount = 0;
int DefineWordTop = kMaxWords;

namespace {

SourceFileEntry g_stack[kMaxSourceFiles];
int g_top = -1;

char g_recorded[kMaxRecordedFiles][kRecordedPathMax + 1];
int g_recordedCount = 0;

char g_physicalLine[kPhysicalLineSize];
int g_lineLength = 0;
int g_linePos = 0;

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

void ResetSourceReader() {
  while (g_top >= 0) CloseSourceFile();
  g_recordedCount = 0;
  g_lineLength = g_linePos = 0;
  TextStart = TextPos = 0;
  WordCount = 0;
  DefineWordTop = kMaxWords;
}

int OpenSourceFile(const char* name, bool record) {
  if (g_top + 1 >= kMaxSourceFiles) {
    ReportError(Format("Source files nested too deeply (at most %d): %s", kMaxSourceFiles, name));
    return -1;
  }
  if (record && g_recordedCount >= kMaxRecordedFiles) {
    ReportError(Format("Too many library and include files (at most %d): %s", kMaxRecordedFiles, name));
    return -1;
  }
  // The console profile opens a file by the name as written; the full
  // profile tries the three search folders in order.
  const std::string* folders[3] = {&SourceDir, &LibPathDir, &DefaultLibraryDir};
  const int folderCount = kConsole ? 1 : 3;
  static const std::string kNoFolder;
  for (int i = 0; i < folderCount; ++i) {
    std::string path = (kConsole ? kNoFolder : *folders[i]) + name;
    if (path.size() > static_cast<size_t>(kPathMax)) path.resize(kPathMax);
    std::FILE* f = OpenFileAnyCase(path);
    if (!f) continue;
    SourceFileEntry& e = g_stack[++g_top];
    CopyCut(e.Path, path, kStackPathMax);
    e.LineCount = 0;
    e.Handle = f;
    if (record) CopyCut(g_recorded[g_recordedCount++], path, kRecordedPathMax);
    return 0;
  }
  const int err = errno;
  std::perror("Unable to open");
  errno = err;
  return -1;
}

bool IsRecordedFile(const char* name) {
  const std::string* folders[3] = {&SourceDir, &LibPathDir, &DefaultLibraryDir};
  const int folderCount = kConsole ? 1 : 3;
  for (int i = 0; i < folderCount; ++i) {
    std::string path = (kConsole ? std::string() : *folders[i]) + name;
    if (path.size() > static_cast<size_t>(kPathMax)) path.resize(kPathMax);
    if (path.size() > static_cast<size_t>(kRecordedPathMax)) path.resize(kRecordedPathMax);
    for (int r = 0; r < g_recordedCount; ++r)
      if (path == g_recorded[r]) return true;
  }
  return false;
}

void CloseSourceFile() {
  if (g_top < 0) return;
  std::fclose(g_stack[g_top].Handle);
  g_stack[g_top].Handle = nullptr;
  --g_top;
}

int ReadSourceLine() {
  while (g_top >= 0) {
    SourceFileEntry& e = g_stack[g_top];
    int n = 0;
    int c = 0;
    // A carriage return in front of a line feed is dropped; a lone one is
    // an ordinary character.  The line feed is kept, as the splitter ends
    // the statement on it.
    while (n < kPhysicalLineSize - 1 && (c = std::getc(e.Handle)) != EOF) {
      if (c == '\r') {
        const int next = std::getc(e.Handle);
        if (next == '\n') {
          c = '\n';
        } else if (next != EOF) {
          std::ungetc(next, e.Handle);
        }
      }
      g_physicalLine[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    // A file's last line ends with the file, line feed or not: it is never
    // glued to the next line read, nor dropped.
    if (c == EOF && n > 0 && g_physicalLine[n - 1] != '\n') g_physicalLine[n++] = '\n';
    if (n > 0) {
      ++e.LineCount;
      g_lineLength = n;
      g_linePos = 0;
      return n;
    }
    // The primary file stays open at its end, so that what is reported
    // about the end of the source names it and its last line; the run
    // closes it.
    if (g_top == 0) break;
    CloseSourceFile();
  }
  g_lineLength = g_linePos = 0;
  return -1;
}

void ClearStatement() {
  TextPos = TextStart < kLineTextSize ? TextStart : kLineTextSize;
  LineText[TextPos] = '\0';
  WordList[0] = TextPos;
  WordCount = 1;
}

bool IsConnectorChar(int ch) {
  return ch == '!' || ch == '(' || ch == ')' || ch == ':' || ch == '@' || ch == '[' || ch == ']' ||
         ch == '|';
}

bool IsWordSeparator(int ch) { return ch == 9 || ch == 16 || ch == 18 || ch == 32 || ch == 44; }

const char* CurrentSourcePath() { return g_top >= 0 ? g_stack[g_top].Path : ""; }
int CurrentSourceLine() { return g_top >= 0 ? g_stack[g_top].LineCount : 0; }
int SourceFileDepth() { return g_top + 1; }

namespace {

enum class WordState { BetweenWords, AfterConnector, InWord };
enum class Continuation { None, SkipRest, AwaitTilde };

// Builds one statement's words.  Storing stops at the text and word limits
// (each reported once); the words built so far are kept.
class Splitter {
 public:
  Splitter() {
    TextPos = TextStart;
    if (TextPos >= kLineTextSize) {  // DEFINE texts fill the store
      TextPos = kLineTextSize;
      full_ = discarding_ = true;
    }
    WordCount = 0;
    WordList[0] = TextPos;
    wordStart_ = TextPos;
  }

  void Store(char ch) {
    if (full_) return;
    LineText[TextPos++] = ch;
    if (TextPos >= kLineTextSize) {
      ReportError("Line too long");
      full_ = true;
    }
  }

  void StartWord() {
    if (full_) return;
    wordStart_ = TextPos;
  }

  void EndWord(bool upperCase) {
    if (discarding_) return;
    if (upperCase)
      for (int i = wordStart_; i < TextPos; ++i)
        LineText[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(LineText[i])));
    LineText[TextPos] = '\0';  // the store has one byte beyond its limit for this
    WordList[WordCount++] = wordStart_;
    if (full_) {
      discarding_ = true;
    } else {
      ++TextPos;
      if (TextPos >= kLineTextSize) {
        ReportError("Line too long");
        full_ = discarding_ = true;
      }
    }
    if (!discarding_ && WordCount >= std::max(1, std::min(DefineWordTop, kMaxWords))) {
      ReportError("Too many words in a single line");
      full_ = discarding_ = true;
    }
    wordStart_ = TextPos;
  }

  void EnsureOneWord() {
    if (WordCount > 0) return;
    LineText[TextPos] = '\0';
    WordList[0] = TextPos;
    WordCount = 1;
  }

 private:
  int wordStart_ = 0;
  bool full_ = false;        // no more characters are stored
  bool discarding_ = false;  // no more words are made
};

int HexValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

int ReadStatement() {
  Splitter s;
  WordState state = WordState::BetweenWords;
  Continuation cont = Continuation::None;
  bool inLiteral = false;
  bool escapePending = false;
  int hexExpected = 0;
  int decExpected = 0;
  int escaped = 0;
  g_linePos = g_lineLength;  // every statement starts on a new physical line

  auto startLiteral = [&](char quote) {
    s.StartWord();
    s.Store(quote);
    inLiteral = true;
    state = WordState::BetweenWords;
  };

  for (;;) {
    if (g_linePos >= g_lineLength && ReadSourceLine() < 0) return -1;
    const char ch = g_physicalLine[g_linePos++];

    if (cont == Continuation::SkipRest) {
      if (ch == '\n') cont = Continuation::AwaitTilde;
      continue;
    }
    if (cont == Continuation::AwaitTilde) {
      if (ch == '\n') {
        ReportError("Line extension not continued on next line");
        break;
      }
      if (ch == '~') cont = Continuation::None;
      continue;
    }
    if (ch == '~') {
      cont = Continuation::SkipRest;
      continue;
    }
    if (ch == '\n') break;

    if (inLiteral) {
      if (hexExpected > 0) {
        const int v = HexValue(static_cast<unsigned char>(ch));
        if (v < 0)
          ReportError("Illegal hexidecimal value in literal escape sequence.");
        else
          escaped = escaped * 16 + v;
        if (--hexExpected == 0) s.Store(static_cast<char>(escaped));
      } else if (decExpected > 0) {
        if (ch < '0' || ch > '9')
          ReportError("Illegal decimal value in literal escape sequence.");
        else
          escaped = (escaped * 10 + (ch - '0')) & 0xFF;
        if (--decExpected == 0) s.Store(static_cast<char>(escaped));
      } else if (escapePending) {
        escapePending = false;
        escaped = 0;
        switch (ch) {
          case 'x': case 'X': hexExpected = 2; break;
          case 'd': case 'D': decExpected = 3; break;
          case 'r': case 'R': s.Store('\r'); break;
          case 'l': case 'L': s.Store('\n'); break;
          default: s.Store(ch); break;
        }
      } else if (ch == '"' || ch == '\'') {
        inLiteral = false;
        s.EndWord(false);
        state = WordState::BetweenWords;
      } else if (ch == '\\') {
        escapePending = true;
      } else {
        s.Store(ch);
      }
      continue;
    }
    if (ch == ';') {
      g_linePos = g_lineLength;  // the rest of the line is a comment
      break;
    }
    const bool quote = ch == '"' || ch == '\'';
    switch (state) {
      case WordState::BetweenWords:
      case WordState::AfterConnector:
        if (quote) {
          startLiteral(ch);
        } else if (IsConnectorChar(static_cast<unsigned char>(ch))) {
          s.StartWord();
          s.Store(ch);
          s.EndWord(false);
          state = WordState::AfterConnector;
        } else if (IsWordSeparator(static_cast<unsigned char>(ch))) {
          state = WordState::BetweenWords;
        } else {
          s.StartWord();
          s.Store(ch);
          state = WordState::InWord;
        }
        break;
      case WordState::InWord:
        if (quote) {
          s.EndWord(true);
          startLiteral(ch);
        } else if (IsConnectorChar(static_cast<unsigned char>(ch))) {
          s.EndWord(true);
          s.StartWord();
          s.Store(ch);
          s.EndWord(false);
          state = WordState::AfterConnector;
        } else if (IsWordSeparator(static_cast<unsigned char>(ch))) {
          s.EndWord(true);
          state = WordState::BetweenWords;
        } else {
          s.Store(ch);
        }
        break;
    }
  }

  if (inLiteral) {
    s.EndWord(false);
    ReportError("Unterminated literal string");
  }
  if (escapePending || hexExpected > 0 || decExpected > 0) ReportError("Incomplete escape sequence");
  if (state == WordState::InWord) s.EndWord(true);
  s.EnsureOneWord();
  return 0;
}

}  // namespace kestrel
