// The token and symbol file loader: file names from the path buffer, the
// symbol file's line and data tables, the token file through the shared
// reader with the directives the settings let through, and the lookup of
// a code address's source line in a loaded image.
#include "program_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/program_loader.h"

namespace volmar::debugger {

namespace {

constexpr int kSymbolLineLength = 175;   // a longer line goes on as a new line
constexpr int kSourceTextOffset = 5;     // the text starts this far after the address's first digit
constexpr int kNameOffset = 4;           // the name is looked for this far after the type letter
constexpr size_t kMarkedEntries = 10;    // break and watch marks taken from the file (the lists' length)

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

// Without an extension the path gets ".tkn".
ProgramFiles DeriveDebugFileNames(const std::string& path) {
  ProgramFiles f;
  f.path = path;
  int dot = -1, separator = -1;
  // The loop stops at index 1, so the first character is never a dot or separator, and breaking at
  // the first separator keeps dots in folder names out: "a.b/c" has no extension.
  for (int i = static_cast<int>(path.size()) - 1; i >= 1; --i) {
    const char c = path[static_cast<size_t>(i)];
    if (i >= 2 && IsSeparator(c)) {
      separator = i;
      break;
    }
    // Only the first dot met from the right counts: "x.y.tkn" gets base name "x.y".
    if (c == '.' && dot < 0) dot = i;
  }
  f.directory = separator >= 0 ? path.substr(0, static_cast<size_t>(separator) + 1) : std::string();
  const size_t baseStart = static_cast<size_t>(separator + 1);
  if (dot >= 0) {
    f.baseName = path.substr(baseStart, static_cast<size_t>(dot) - baseStart);
  } else {
    f.baseName = path.substr(baseStart);
    // Example: "C:\prog\main" gives directory "C:\prog\", base name "main" and path
    // "C:\prog\main.tkn".
    f.path += ".tkn";
  }
  f.tokenPath = f.directory + f.baseName + ".tkn";
  f.symbolPath = f.directory + f.baseName + ".sym";
  return f;
}

// ---- the image ----------------------------------------------------------------------

ProgramImage::ProgramImage() : tokens_(std::make_unique<TokenFileImage>()) {}

ProgramImage::~ProgramImage() {
  // The symbol file stays open from a successful load until here, for ReadSourceAt.
  if (symbolFd_ >= 0) ::close(symbolFd_);
}

std::int32_t ProgramImage::FindSourceLine(int address) const {
  const int i = FindLineIndex(address);
  return i < 0 ? -1 : lines_[static_cast<size_t>(i)].position;
}

int ProgramImage::FindLineIndex(int address) const {
  const int count = LineCount();
  if (count == 0) return -1;
  // The cache is atomic because threads sharing one image may look up at once; a value outside
  // this image's table is taken as 0.
  int cached = cachedLine_.load();
  if (cached < 0 || cached >= count) cached = 0;
  if (lines_[static_cast<size_t>(cached)].address == address) return cached;
  if (cached + 1 < count && lines_[static_cast<size_t>(cached + 1)].address == address) {
    cachedLine_.store(cached + 1);
    return cached + 1;
  }
  const long last = lines_[static_cast<size_t>(count - 1)].address;
  // The guess assumes addresses rise roughly evenly: 100 lines ending at address 1000 put address
  // 500 at index 50; a last address of 0 avoids dividing by zero.
  long guess = last == 0 ? 0 : static_cast<long>(count) * address / last;
  int i = static_cast<int>(guess > count - 1 ? count - 1 : guess < 0 ? 0 : guess);
  while (lines_[static_cast<size_t>(i)].address > address && i > 0) --i;
  while (lines_[static_cast<size_t>(i)].address < address && i < count - 1) ++i;
  // The walks down then up rely on lines_ rising by address; they stop on the nearest entry, so an
  // address falling between two entries gives -1.
  if (lines_[static_cast<size_t>(i)].address != address) return -1;
  cachedLine_.store(i);
  return i;
}

bool ProgramImage::SourceText(int lineIndex, int maxBytes, int maxChars, std::string& out) const {
  out.clear();
  if (symbolFd_ < 0 || lineIndex < 0 || lineIndex >= LineCount() || maxBytes <= 0) return false;
  return ReadSourceAt(lines_[static_cast<size_t>(lineIndex)].position, maxBytes, maxChars, out);
}

bool ProgramImage::ReadSourceAt(std::int32_t position, int maxBytes, int maxChars, std::string& out) const {
  out.clear();
  if (symbolFd_ < 0 || position < 0) return false;
  char buffer[256];
  if (maxBytes > static_cast<int>(sizeof buffer)) maxBytes = sizeof buffer;
  ssize_t n;
  // pread reads at a given offset without moving the descriptor's position, so lookups from
  // different threads do not disturb each other.
  do n = ::pread(symbolFd_, buffer, static_cast<size_t>(maxBytes), position);
  while (n < 0 && errno == EINTR);
  // A position at or past the file's end reads 0 bytes and gives false; a line that starts with CR
  // gives true with empty text.
  if (n <= 0) return false;
  for (ssize_t i = 0; i < n && static_cast<int>(i) < maxChars; ++i) {
    if (buffer[i] == '\r' || buffer[i] == '\n') break;
    out += buffer[i];
  }
  return true;
}

// ---- the loader ---------------------------------------------------------------------

std::shared_ptr<const ProgramImage> ProgramLoader::Load(const ProgramFiles& files, int& consoleInputLimit) {
  // Each load builds a fresh image, so an image already handed out stays as it was.
  auto image = std::make_shared<ProgramImage>();
  image->files_ = files;
  LoadSymbolFile(*image);
  image->tokensLoaded_ = LoadTokenFile(*image, consoleInputLimit);
  return image;
}

void ProgramLoader::LoadSymbolFile(ProgramImage& image) {
  const ProgramFiles& f = image.files_;
  // The file name is announced only when the token file exists, whatever happens to the symbol
  // file.
  if (IsRegularFile(f.tokenPath)) events_.FileNameChanged(f.baseName);

  int fd = -1;
  if (IsRegularFile(f.symbolPath)) {
    do fd = ::open(f.symbolPath.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  std::string content;
  if (fd < 0 || !ReadWholeFile(fd, content)) {
    if (fd >= 0) ::close(fd);
    events_.LoadStatusChanged("TOKEN");
    return;
  }
  // The descriptor moves into the image, whose destructor closes it.
  image.symbolFd_ = fd;
  events_.LoadStatusChanged("TKN+SYM");

  // Lines before the first 'G' line are line entries, the rest data entries; the 'G' line itself
  // is not kept.
  bool dataPart = false;
  bool linesFull = false, dataFull = false;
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

    // A CRLF ending leaves the LF as an empty line, skipped here together with ';' lines.
    if (line == lineEnd || *line == ';') continue;
    if (*line == 'G') {
      dataPart = true;
      continue;
    }
    const bool marked = *line == '+';
    const char* p = line + (marked ? 1 : 0);
    if (!dataPart) {
      // At most four digits keep the address within the 16-bit field; a line without a hex digit
      // there is skipped.
      const int address = ScanHex(p, lineEnd, 4);
      if (address < 0) continue;
      if (image.LineCount() >= kLineTableCapacity) {
        // linesFull makes the message appear once; the table never shrinks, so every later line
        // entry is refused too.
        if (!linesFull) events_.LogLine("ERROR: more than 32000 source lines in SYM file; the rest is not loaded");
        linesFull = true;
        continue;
      }
      // The text starts 5 characters after the address's first digit (at
      // the line's end for a line too short to hold one).
      size_t position = lineStart + static_cast<size_t>(p - line) + kSourceTextOffset;
      if (position > end) position = end;
      // LineCount before the push is the index the new entry gets.
      if (marked && image.markedLines_.size() < kMarkedEntries) image.markedLines_.push_back(image.LineCount());
      image.lines_.push_back({static_cast<std::uint16_t>(address), static_cast<std::int32_t>(position)});
      continue;
    }
    // Data entry: type letter, location, name.
    if (p >= lineEnd) continue;
    const char type = *p;
    // Two digits fit the 8-bit location; a missing location is stored as 0.
    const int location = ScanHex(p + 1, lineEnd, 2);
    // The name is searched from four characters after the type letter, past spaces, up to a space
    // or tab; it may be empty and is still stored.
    const char* name = p + kNameOffset < lineEnd ? p + kNameOffset : lineEnd;
    while (name < lineEnd && *name == ' ') ++name;
    const char* nameEnd = name;
    while (nameEnd < lineEnd && *nameEnd != ' ' && *nameEnd != '\t') ++nameEnd;
    const size_t length = static_cast<size_t>(nameEnd - name);
    // Both limits count: 63990 bytes in the store plus a 10-byte name and its terminator make
    // 64001, over 64000, so that entry is dropped, yet a later shorter name that fits is still
    // stored.
    if (image.DataSymbolCount() >= kDataSymbolCapacity ||
        image.names_.size() + length + 1 > static_cast<size_t>(kNameStoreCapacity)) {
      if (!dataFull) events_.LogLine("ERROR: more data symbols in SYM file than the debugger holds; the rest is not loaded");
      dataFull = true;
      continue;
    }
    // Names are stored NUL-terminated one after another, so DataName can return a C string at this
    // offset.
    const auto nameOffset = static_cast<std::int32_t>(image.names_.size());
    image.names_.insert(image.names_.end(), name, nameEnd);
    image.names_.push_back('\0');
    if (marked && image.markedData_.size() < kMarkedEntries) image.markedData_.push_back(image.DataSymbolCount());
    image.data_.push_back({type, static_cast<std::uint8_t>(location < 0 ? 0 : location), nameOffset});
  }
}

namespace {

// The loader's side of the token file's directives.
class DirectiveListener final : public TokenFileListener {
 public:
  DirectiveListener(const DebuggerSettings& settings, SessionListener& events, LinkSetup& setup,
                    int& consoleInputLimit, BytePort* port)
      : s_(settings), events_(events), setup_(setup), consoleInputLimit_(consoleInputLimit), port_(port) {}
  // Each directive is obeyed only when its setting is left at 0.
  bool ObeysSpeed() const override { return s_.comSpeed == 0; }
  bool ObeysRegImage() const override { return s_.volmarRegFormat == 0; }
  bool ObeysConsoleIn() const override { return s_.consIn == 0; }
  void Speed(LineSpeed v) override {
    // The file's choice is recorded even when it names the speed already set; the port is changed
    // only on a real change, and only when it is open.
    setup_.speedFromFile.store(true);
    if (v == setup_.speed.load()) return;
    setup_.speed.store(v);
    if (port_ != nullptr && port_->IsOpen()) port_->SetSpeed(v);
  }
  void RegImage(RegisterFormat v) override { setup_.format.store(v); }
  void ConsoleIn(int v) override { consoleInputLimit_ = v; }
  void Message(const std::string& text) override { events_.LogLine(text); }

 private:
  const DebuggerSettings& s_;
  SessionListener& events_;
  LinkSetup& setup_;
  int& consoleInputLimit_;
  BytePort* port_;
};

}  // namespace

bool ProgramLoader::LoadTokenFile(ProgramImage& image, int& consoleInputLimit) {
  // Both values are reset first, so a token file without these directives leaves neither a
  // previous program's limit nor its speed flag behind.
  consoleInputLimit = 0;
  setup_.speedFromFile.store(false);
  DirectiveListener listener(settings_, events_, setup_, consoleInputLimit, port_);
  // The listener holds a reference to the caller's limit and is gone once the read returns; only a
  // Loaded result counts, the partial tokens staying in the image.
  return ReadTokenFile(image.files_.path, image.files_.baseName, listener, *image.tokens_) == TokenFileResult::Loaded;
}

}  // namespace volmar::debugger
