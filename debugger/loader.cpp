// The token and symbol file loader: file names from the path buffer, the
// symbol file's line and data tables, the token file through the shared
// reader with the directives the settings let through, the lookup of a
// code address's source line, and the watch window's texts.  Runs on the
// user-interface thread while the engine is IDLE.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "debugger.h"
#include "module_float.h"

namespace volmar::debugger {

namespace {

constexpr int kSymbolLineLength = 175;   // a longer line goes on as a new line
constexpr int kSourceTextOffset = 5;     // the text starts this far after the address's first digit
constexpr int kNameOffset = 4;           // the name is looked for this far after the type letter

bool IsSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Up to `maxDigits` hexadecimal digits from `s`; -1 when there is none.
int ScanHex(const char* s, const char* end, int maxDigits) {
  int value = 0, digits = 0;
  while (s < end && digits < maxDigits && HexValue(*s) >= 0) {
    value = value * 16 + HexValue(*s++);
    ++digits;
  }
  return digits == 0 ? -1 : value;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole file, or false.
bool ReadWholeFile(int fd, std::string& content) {
  content.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

bool Debugger::SetPath(const std::string& path) {
  if (path.size() > static_cast<size_t>(kMaxPathLength)) return false;
  path_ = path;
  return true;
}

// Scanning backwards from the last character: the first '.' before any
// separator marks the extension, the first separator ends the scan.  The
// first two characters are never a separator (a drive "C:"); the first is
// never a dot, but the second may be: a one-letter name such as "p.tkn"
// keeps its extension.  Without an extension the path buffer gets ".tkn".
void Debugger::DeriveDebugFileNames() {
  int dot = -1, separator = -1;
  for (int i = static_cast<int>(path_.size()) - 1; i >= 1; --i) {
    const char c = path_[static_cast<size_t>(i)];
    if (i >= 2 && IsSeparator(c)) {
      separator = i;
      break;
    }
    if (c == '.' && dot < 0) dot = i;
  }
  directory_ = separator >= 0 ? path_.substr(0, static_cast<size_t>(separator) + 1) : std::string();
  const size_t baseStart = static_cast<size_t>(separator + 1);
  if (dot >= 0) {
    baseName_ = path_.substr(baseStart, static_cast<size_t>(dot) - baseStart);
  } else {
    baseName_ = path_.substr(baseStart);
    path_ += ".tkn";
  }
  tokenPath_ = directory_ + baseName_ + ".tkn";
  symbolPath_ = directory_ + baseName_ + ".sym";
}

void Debugger::CloseSymbolFile() {
  if (symbolFd_ >= 0) ::close(symbolFd_);
  symbolFd_ = -1;
}

void Debugger::ClearLists() {
  for (auto& e : breakList_) e.store(-1);
  for (auto& e : watchList_) e.store(-1);
}

void Debugger::LoadSymbolFile() {
  if (IsRegularFile(tokenPath_)) view_.ShowFileName(baseName_);
  CloseSymbolFile();
  lineCount_ = 0;
  dataCount_ = 0;
  namesUsed_ = 0;
  cachedLine_.store(0);
  ClearLists();

  int fd = -1;
  if (IsRegularFile(symbolPath_)) {
    do fd = ::open(symbolPath_.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  std::string content;
  if (fd < 0 || !ReadWholeFile(fd, content)) {
    if (fd >= 0) ::close(fd);
    view_.ShowLoadStatus("TOKEN");
    FillWatchWindow();
    return;
  }
  symbolFd_ = fd;
  view_.ShowLoadStatus("TKN+SYM");

  bool dataPart = false;
  bool linesFull = false, dataFull = false;
  int breaks = 0, watches = 0;
  const char* const text = content.data();
  const size_t size = content.size();
  for (size_t start = 0; start < size;) {
    // A line ends at the first CR or LF or after 175 characters; the next
    // starts one character after that end.
    size_t end = start;
    while (end < size && end - start < static_cast<size_t>(kSymbolLineLength) && text[end] != '\r' &&
           text[end] != '\n')
      ++end;
    const char* line = text + start;
    const char* lineEnd = text + end;
    const size_t lineStart = start;
    start = end + 1;

    if (line == lineEnd || *line == ';') continue;
    if (*line == 'G') {
      dataPart = true;
      continue;
    }
    const bool marked = *line == '+';
    const char* p = line + (marked ? 1 : 0);
    if (!dataPart) {
      const int address = ScanHex(p, lineEnd, 4);
      if (address < 0) continue;
      if (lineCount_ >= kLineTableCapacity) {
        if (!linesFull) Log("ERROR: more than 32000 source lines in SYM file; the rest is not loaded");
        linesFull = true;
        continue;
      }
      // The text starts 5 characters after the address's first digit (at
      // the line's end for a line too short to hold one).
      size_t position = lineStart + static_cast<size_t>(p - line) + kSourceTextOffset;
      if (position > end) position = end;
      lines_[static_cast<size_t>(lineCount_)] = {static_cast<std::uint16_t>(address),
                                                static_cast<std::int32_t>(position)};
      if (marked && breaks < kListEntries) breakList_[static_cast<size_t>(breaks++)].store(lineCount_);
      ++lineCount_;
      continue;
    }
    // Data entry: type letter, location, name.
    if (p >= lineEnd) continue;
    const char type = *p;
    const int location = ScanHex(p + 1, lineEnd, 2);
    const char* name = p + kNameOffset < lineEnd ? p + kNameOffset : lineEnd;
    while (name < lineEnd && *name == ' ') ++name;
    const char* nameEnd = name;
    while (nameEnd < lineEnd && *nameEnd != ' ' && *nameEnd != '\t') ++nameEnd;
    const int length = static_cast<int>(nameEnd - name);
    if (dataCount_ >= kDataSymbolCapacity || namesUsed_ + length + 1 > kNameStoreCapacity) {
      if (!dataFull) Log("ERROR: more data symbols in SYM file than the debugger holds; the rest is not loaded");
      dataFull = true;
      continue;
    }
    std::memcpy(names_.data() + namesUsed_, name, static_cast<size_t>(length));
    names_[static_cast<size_t>(namesUsed_ + length)] = '\0';
    data_[static_cast<size_t>(dataCount_)] = {type, static_cast<std::uint8_t>(location < 0 ? 0 : location),
                                              namesUsed_};
    namesUsed_ += length + 1;
    if (marked && watches < kListEntries) watchList_[static_cast<size_t>(watches++)].store(dataCount_);
    ++dataCount_;
  }
  FillWatchWindow();
}

namespace {

// The loader's side of the token file's directives.
class DirectiveListener final : public TokenFileListener {
 public:
  DirectiveListener(const DebuggerSettings& settings, DebugView& view, std::atomic<LineSpeed>& speedIndex,
                    bool& speedTaken, std::atomic<RegisterFormat>& registerFormat, int& consoleInputLimit,
                    BytePort* port)
      : s_(settings),
        view_(view),
        speedIndex_(speedIndex),
        speedTaken_(speedTaken),
        registerFormat_(registerFormat),
        consoleInputLimit_(consoleInputLimit),
        port_(port) {}
  bool ObeysSpeed() const override { return s_.comSpeed == 0; }
  bool ObeysRegImage() const override { return s_.volmarRegFormat == 0; }
  bool ObeysConsoleIn() const override { return s_.consIn == 0; }
  void Speed(LineSpeed v) override {
    speedTaken_ = true;
    if (v == speedIndex_.load()) return;
    speedIndex_.store(v);
    if (port_ != nullptr && port_->IsOpen()) port_->SetSpeed(v);
  }
  void RegImage(RegisterFormat v) override { registerFormat_.store(v); }
  void ConsoleIn(int v) override { consoleInputLimit_ = v; }
  void Message(const std::string& text) override { view_.LogLine(text); }

 private:
  const DebuggerSettings& s_;
  DebugView& view_;
  std::atomic<LineSpeed>& speedIndex_;
  bool& speedTaken_;
  std::atomic<RegisterFormat>& registerFormat_;
  int& consoleInputLimit_;
  BytePort* port_;
};

}  // namespace

bool Debugger::LoadTokenFile() {
  consoleInputLimit_ = 0;
  speedFromFile_ = false;
  DirectiveListener listener(settings_, view_, speedIndex_, speedFromFile_, registerFormat_, consoleInputLimit_, port_);
  return ReadTokenFile(path_, baseName_, listener, *tokens_) == TokenFileResult::Loaded;
}

bool Debugger::LoadProgram(const std::string& tokenFileName) {
  if (!SetPath(tokenFileName)) {
    LogF("Token File path longer than %d characters.", kMaxPathLength);
    return false;
  }
  DeriveDebugFileNames();
  if (path_.size() > static_cast<size_t>(kMaxPathLength) || symbolPath_.size() > static_cast<size_t>(kMaxPathLength)) {
    LogF("Token File path longer than %d characters.", kMaxPathLength);
    return false;
  }
  LoadSymbolFile();
  return LoadTokenFile();
}

// Exactly the address, through a cached entry and a proportional guess.
std::int32_t Debugger::FindSourceLine(int address) {
  const int i = FindLineIndex(address);
  return i < 0 ? -1 : lines_[static_cast<size_t>(i)].position;
}

int Debugger::FindLineIndex(int address) {
  const int count = lineCount_;
  if (count == 0) return -1;
  int cached = cachedLine_.load();
  if (cached < 0 || cached >= count) cached = 0;
  if (lines_[static_cast<size_t>(cached)].address == address) return cached;
  if (cached + 1 < count && lines_[static_cast<size_t>(cached + 1)].address == address) {
    cachedLine_.store(cached + 1);
    return cached + 1;
  }
  const long last = lines_[static_cast<size_t>(count - 1)].address;
  long guess = last == 0 ? 0 : static_cast<long>(count) * address / last;
  int i = static_cast<int>(guess > count - 1 ? count - 1 : guess < 0 ? 0 : guess);
  while (lines_[static_cast<size_t>(i)].address > address && i > 0) --i;
  while (lines_[static_cast<size_t>(i)].address < address && i < count - 1) ++i;
  if (lines_[static_cast<size_t>(i)].address != address) return -1;
  cachedLine_.store(i);
  return i;
}

bool Debugger::SourceText(int lineIndex, int maxBytes, int maxChars, std::string& out) const {
  out.clear();
  if (symbolFd_ < 0 || lineIndex < 0 || lineIndex >= lineCount_ || maxBytes <= 0) return false;
  return ReadSourceAt(lines_[static_cast<size_t>(lineIndex)].position, maxBytes, maxChars, out);
}

bool Debugger::ReadSourceAt(std::int32_t position, int maxBytes, int maxChars, std::string& out) const {
  out.clear();
  if (symbolFd_ < 0 || position < 0) return false;
  char buffer[256];
  if (maxBytes > static_cast<int>(sizeof buffer)) maxBytes = sizeof buffer;
  ssize_t n;
  do n = ::pread(symbolFd_, buffer, static_cast<size_t>(maxBytes), position);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  for (ssize_t i = 0; i < n && static_cast<int>(i) < maxChars; ++i) {
    if (buffer[i] == '\r' || buffer[i] == '\n') break;
    out += buffer[i];
  }
  return true;
}

// Watch window: names on the even lines, "^@LL=" with their values on the
// odd ones; all ten entries are shown.
void Debugger::FillWatchWindow() {
  std::vector<std::string> snapshot;
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    while (watchLines_.size() < static_cast<size_t>(kWatchWindowLines)) watchLines_.push_back(" ");
    for (int k = 0; k < kListEntries; ++k) {
      const int e = watchList_[static_cast<size_t>(k)].load();
      char text[16];
      std::snprintf(text, sizeof text, "^@%2.2X=", e < 0 ? 0 : DataLocation(e));
      watchLines_[static_cast<size_t>(2 * k)] = e < 0 ? " " : DataName(e);
      watchLines_[static_cast<size_t>(2 * k + 1)] = e < 0 ? " " : text;
    }
    snapshot = watchLines_;
  }
  view_.ShowWatchWindow(snapshot);
}

void Debugger::ShowWatchValues() {
  std::vector<std::string> snapshot;
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    for (int k = 0; k < kListEntries; ++k) {
      const int e = watchList_[static_cast<size_t>(k)].load();
      const size_t line = static_cast<size_t>(2 * k + 1);
      if (e < 0 || e >= dataCount_ || line >= watchLines_.size()) continue;
      const unsigned location = static_cast<unsigned>(DataLocation(e));
      const std::uint32_t raw = watchValues_[static_cast<size_t>(k)].load();
      char text[64];
      switch (DataType(e)) {
        case 'B':
          std::snprintf(text, sizeof text, "^@%2.2X= %ld/%2.2lX", location, static_cast<long>(raw & 0xFF),
                        static_cast<unsigned long>(raw & 0xFF));
          break;
        case 'W':
          std::snprintf(text, sizeof text, "^@%2.2X= %ld/%4.4lX", location, static_cast<long>(raw & 0xFFFF),
                        static_cast<unsigned long>(raw & 0xFFFF));
          break;
        case 'L':
          std::snprintf(text, sizeof text, "^@%2.2X= %-11ld/%8.8lX", location,
                        static_cast<long>(static_cast<std::int32_t>(raw)), static_cast<unsigned long>(raw));
          break;
        case 'F':
          std::snprintf(text, sizeof text, "^@%2.2X= %G", location, ModuleFloatToDouble(raw));
          break;
        default:
          continue;
      }
      watchLines_[line] = text;
    }
    snapshot = watchLines_;
  }
  view_.ShowWatchWindow(snapshot);
}

std::vector<std::string> Debugger::WatchWindowLines() const {
  std::lock_guard<std::mutex> lock(watchMutex_);
  return watchLines_;
}

}  // namespace volmar::debugger
