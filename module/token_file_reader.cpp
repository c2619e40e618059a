#include "token_file_reader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace volmar {

namespace {

constexpr int kByteDigits = 2;  // a third digit in a row starts the next byte
constexpr int kWordDigits = 4;  // a fifth digit in a row starts the next word

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number as scanf's "%d" or "%x" reads it after the directive's name:
// leading white space, a sign, for hexadecimal an optional 0X, digits.
// The value saturates instead of overflowing.  False when no digit.
bool ScanNumber(const char* s, int base, long long& value) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n' || *s == '\f' || *s == '\v') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (base == 16 && s[0] == '0' && s[1] == 'X' && HexDigit(s[2]) >= 0) s += 2;
  long long v = 0;
  int digits = 0;
  for (;; ++s, ++digits) {
    const int d = base == 16 ? HexDigit(*s) : (*s >= '0' && *s <= '9' ? *s - '0' : -1);
    if (d < 0) break;
    if (v < (1LL << 40)) v = v * base + d;
  }
  if (digits == 0) return false;
  value = negative ? -v : v;
  return true;
}

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

class Reader {
 public:
  Reader(const std::string& baseName, TokenFileListener& listener, TokenFileImage& out)
      : base_(baseName), l_(listener), out_(out) {}

  void Piece(const char* line) {
    if (line[0] == '#')
      Directive(line);
    else if (line[0] == '&')
      Numbers(line + 1, true);
    else
      Numbers(line, false);
  }

  bool Finish() {
    CloseSegment(position_);
    return !failed_;
  }

 private:
  void Directive(const char* line) {
    long long v = 0;
    if (StartsWith(line, "#DLSPEED=") && ScanNumber(line + 9, 10, v)) {
      if (!l_.ObeysSpeed()) return;
      if (v >= 0 && v <= 2)
        l_.Speed(LineSpeedOf(static_cast<int>(v)));
      else
        l_.Message("Unsupported Port Speed in TKN file");
    } else if (StartsWith(line, "#REGIMAGE=") && ScanNumber(line + 10, 10, v)) {
      if (!l_.ObeysRegImage()) return;
      if (v >= 0 && v <= 5)
        l_.RegImage(RegisterFormatOf(static_cast<int>(v)));
      else
        l_.Message("Unsupported Register Format in TKN file");
    } else if (StartsWith(line, "#SEGMENT=") && ScanNumber(line + 9, 16, v)) {
      if (v >= 0 && v <= 0xFFFF)
        Segment(static_cast<int>(v));
      else
        l_.Message("Unsupported SEGMENT format in TKN file");
    } else if (StartsWith(line, "#CONSOLEIN=") && ScanNumber(line + 11, 10, v)) {
      if (!l_.ObeysConsoleIn()) return;
      if (v >= 0 && v <= 2)
        l_.ConsoleIn(static_cast<int>(v));
      else
        l_.Message("Unsupported Console Input Limit in TKN file");
    } else if (StartsWith(line, "#NOTE(") && ScanNumber(line + 6, 16, v)) {
      // a note for the reader of the file
    } else {
      l_.Message("Unsupported Debug Directive in TKN file");
    }
  }

  // The first #SEGMENT keeps segment 0 at address 0 and only moves the
  // write position up; each later one closes the current segment and
  // opens the next at its address.
  void Segment(int address) {
    if (!sawSegment_) {
      sawSegment_ = true;
      if (address > position_) position_ = address;
      return;
    }
    if (dropping_) return;
    if (out_.segmentCount >= kMaxTokenSegments) {
      CloseSegment(position_);
      dropping_ = true;
      Refuse(tooManySegments_, "ERROR: more than 8 segments in TKN file; the rest is not loaded");
      return;
    }
    CloseSegment(position_);
    out_.segments[static_cast<size_t>(out_.segmentCount)] = {address, address};
    current_ = out_.segmentCount++;
    position_ = address;
  }

  void CloseSegment(int end) {
    if (current_ >= 0 && !dropping_) out_.segments[static_cast<size_t>(current_)].end = end;
  }

  // Token bytes (two digits) or assembly words (four digits) of a piece.
  void Numbers(const char* s, bool words) {
    const int width = words ? kWordDigits : kByteDigits;
    unsigned value = 0;
    int digits = 0;
    auto complete = [&] {
      if (digits > 0) words ? Word(value) : Byte(value);
      value = 0;
      digits = 0;
    };
    for (;; ++s) {
      const char c = *s;
      if (c == '\0' || c == ';' || c == '\r' || c == '\n') break;
      const int d = HexDigit(c);
      if (d >= 0) {
        if (digits == width) complete();
        value = value * 16 + static_cast<unsigned>(d);
        ++digits;
      } else if (c == ' ') {
        complete();
      } else {
        IllegalCharacter(c, words);
      }
    }
    complete();
  }

  void IllegalCharacter(char c, bool words) {
    char text[400];
    if (words)
      std::snprintf(text, sizeof text, "\nERROR: illegal ASM character %c in: %s", c, base_.c_str());
    else
      std::snprintf(text, sizeof text, "\nERROR: illegal TOKEN character in: %s", base_.c_str());
    l_.Message(text);
    failed_ = true;
  }

  void Byte(unsigned value) {
    if (dropping_) return;
    if (position_ >= kTokenImageSize) {
      Refuse(tooManyBytes_, "ERROR: token bytes beyond address FFFF in TKN file are not loaded");
      return;
    }
    out_.image[static_cast<size_t>(position_++)] = static_cast<std::uint8_t>(value);
    ++out_.byteCount;
  }

  void Word(unsigned value) {
    if (out_.asmWordCount >= kAsmWordCapacity) {
      Refuse(tooManyWords_, "ERROR: more than 4096 ASM words in TKN file; the rest is not loaded");
      return;
    }
    out_.asmWords[static_cast<size_t>(out_.asmWordCount++)] = static_cast<std::uint16_t>(value);
  }

  // A capacity refusal: reported once, and the load fails.
  void Refuse(bool& reported, const char* text) {
    failed_ = true;
    if (reported) return;
    reported = true;
    l_.Message(text);
  }

  const std::string& base_;
  TokenFileListener& l_;
  TokenFileImage& out_;
  int position_ = 0;     // write position in the token image
  int current_ = 0;      // segment the bytes go to
  bool sawSegment_ = false;
  bool dropping_ = false;  // past the eighth segment: bytes are not stored
  bool failed_ = false;
  bool tooManySegments_ = false, tooManyBytes_ = false, tooManyWords_ = false;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

TokenFileResult ReadTokenFile(const std::string& path, const std::string& baseName, TokenFileListener& listener,
                              TokenFileImage& out) {
  out.byteCount = 0;
  out.segmentCount = 1;
  out.segments[0] = {0, 0};
  out.asmWordCount = 0;
  // Only a regular file: a folder or a device never hangs the reader.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TokenFileResult::NotOpened;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return TokenFileResult::NotOpened;
  Reader reader(baseName, listener, out);
  char piece[kTokenFilePieceLength + 1];
  while (std::fgets(piece, sizeof piece, f.get()) != nullptr) {
    for (char* p = piece; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    reader.Piece(piece);
  }
  return reader.Finish() ? TokenFileResult::Loaded : TokenFileResult::Failed;
}

}  // namespace volmar
