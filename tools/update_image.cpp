#include "update_image.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "text_format.h"

namespace voltools {

namespace {

constexpr int kImageTypeCount = 4;
const char* const kImageTypeDetails[kImageTypeCount] = {
    "PIC16; 200h boot ; 1000h size; Single",
    "PIC16; 200h boot ; 1000h size; Double",
    "PIC24/33; 400h boot ; 4000h size; Single",
    "PIC24/33; 400h boot ; 4000h size; Double",
};
constexpr long kManuCodeMax = 999999;
constexpr long kCodeMax = 256;       // product code and version numbers
constexpr long kSegmentFormatMax = 2;
constexpr int kWordDigits = 4;       // hexadecimal digits of one DIFF word

// ---- The scanf conversions the directives use ----
// Each takes the text after a directive's name; a conversion that finds
// nothing to convert fails, as scanf's would.

bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view SkipSpace(std::string_view s) {
  while (!s.empty() && IsScanSpace(s.front())) s.remove_prefix(1);
  return s;
}

// "%d" and "%ld": a decimal number, saturated at the 32-bit limits.
bool ScanDecimal(std::string_view s, long& value) {
  s = SkipSpace(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return false;
  long long v = 0;
  for (; !s.empty() && std::isdigit(static_cast<unsigned char>(s.front())); s.remove_prefix(1))
    if (v <= INT32_MAX) v = v * 10 + (s.front() - '0');
  if (v > INT32_MAX) v = negative ? static_cast<long long>(INT32_MAX) + 1 : INT32_MAX;
  value = static_cast<long>(negative ? -v : v);
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "%x" and "%lx": a hexadecimal number with an optional "0X", kept to 32
// bits (saturated, as the 32-bit conversion does; a sign negates it).
bool ScanHex(std::string_view s, std::uint32_t& value) {
  s = SkipSpace(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  bool digits = false;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'X' || s[1] == 'x')) {
    digits = true;  // the 0 of the prefix is a digit even when no other follows
    s.remove_prefix(2);
  }
  std::uint64_t v = 0;
  for (; !s.empty() && HexDigitValue(s.front()) >= 0; s.remove_prefix(1)) {
    digits = true;
    if (v <= UINT32_MAX) v = v * 16 + static_cast<std::uint64_t>(HexDigitValue(s.front()));
  }
  if (!digits) return false;
  if (v > UINT32_MAX) v = UINT32_MAX;
  value = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v));
  return true;
}

// "%1s": one character that is not white space.
bool ScanChar(std::string_view s, std::string& value) {
  s = SkipSpace(s);
  if (s.empty()) return false;
  value.assign(1, s.front());
  return true;
}

// "%[^\n]": the rest of the line, at least one character.
bool ScanRest(std::string_view s, std::string& value) {
  const std::size_t end = s.find('\n');
  if (end == 0 || s.empty()) return false;
  value.assign(s.substr(0, end));
  return true;
}

// The text after `name` when the line begins with it.
bool After(std::string_view line, std::string_view name, std::string_view& rest) {
  if (line.substr(0, name.size()) != name) return false;
  rest = line.substr(name.size());
  return true;
}

// ---- The reader ----

class ImageReader {
 public:
  ImageReader(const std::string& path, ImageProperties& shown, ImageWordTable& table)
      : path_(path), shown_(shown), table_(table) {}

  bool Read(std::FILE* file);

 private:
  bool ReadLine(std::FILE* file);
  void Directive(std::string_view line);
  bool VersionField(std::string_view line, const char* name, std::string& field, const char* message);
  bool CommentLine(std::string_view line);
  bool EmptyCommentLine(std::string_view line);
  void DataLine(std::string_view line);
  void EndWord();
  void SetStatus(const std::string& text) {
    shown_.status = text;
    shown_.statusShown = true;
  }

  const std::string& path_;
  ImageProperties& shown_;
  ImageWordTable& table_;
  char line_[kImageLineMax + 1];  // one line as read, upper-cased
  std::size_t lineLength_ = 0;
  bool ok_ = true;                // no illegal character, the table held every word
  bool tableFull_ = false;        // words were dropped (reported once)
  std::uint32_t word_ = 0;        // the DIFF word being scanned
  int wordDigits_ = 0;            // its digits so far, 0 when none is open
};

// Reads the next line as a text-mode read of at most kImageLineMax
// characters does: up to and including a line feed, a carriage return in
// front of a line feed dropped.  False at the end of the file.
bool ImageReader::ReadLine(std::FILE* file) {
  lineLength_ = 0;
  while (lineLength_ < kImageLineMax) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    line_[lineLength_++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == '\n') break;
  }
  line_[lineLength_] = '\0';
  return lineLength_ > 0;
}

bool ImageReader::Read(std::FILE* file) {
  table_.count = 0;
  while (ReadLine(file)) {
    const std::string_view line(line_, lineLength_);
    if (line.front() == '#') {
      Directive(line);
    } else {
      DataLine(line);
    }
  }
  return ok_;
}

bool ImageReader::VersionField(std::string_view line, const char* name, std::string& field, const char* message) {
  std::string_view rest;
  long value = 0;
  if (!After(line, name, rest) || !ScanDecimal(rest, value)) return false;
  if (value >= 0 && value <= kCodeMax) {
    field = Printf("%ld", value);
  } else {
    SetStatus(message);
  }
  return true;
}

bool ImageReader::CommentLine(std::string_view line) {
  for (int n = 1; n <= kImageCommentLines; ++n) {
    std::string_view rest;
    std::string text;
    if (!After(line, Printf("#COMMENT_L%d=", n), rest) || !ScanRest(rest, text)) continue;
    if (shown_.information.size() < static_cast<std::size_t>(n)) shown_.information.resize(n);
    shown_.information[n - 1] = text;
    return true;
  }
  return false;
}

// "#COMMENT_L%d=" for a line 1 to 20 with nothing after the "=".
bool ImageReader::EmptyCommentLine(std::string_view line) {
  std::string_view rest;
  long n = 0;
  if (!After(line, "#COMMENT_L", rest) || !ScanDecimal(rest, n) || n < 1 || n > kImageCommentLines) return false;
  const std::string prefix = Printf("#COMMENT_L%ld=", n);
  std::string text;
  return After(line, prefix, rest) && !ScanRest(rest, text);
}

// Tries the directives in their order; the first whose form matches wins.
void ImageReader::Directive(std::string_view line) {
  std::string_view rest;
  long value = 0;
  std::uint32_t hex = 0;
  std::string text;
  if (After(line, "#MIN_FWUP_VER=", rest) && ScanDecimal(rest, value)) {
    if (value > 1) SetStatus("This Image file requires a newer FWUpdater Version");
  } else if (After(line, "#IMAGE_TYPE=", rest) && ScanDecimal(rest, value)) {
    if (value >= 0 && value < kImageTypeCount) {
      shown_.imageDetail = kImageTypeDetails[value];
    } else {
      SetStatus("Unsupported IMAGE_TYPE in MSU file");
    }
  } else if (After(line, "#MANU_CODE=", rest) && ScanDecimal(rest, value)) {
    if (value >= 0 && value <= kManuCodeMax) {
      shown_.manuCode = Printf("%ld", value);
    } else {
      SetStatus("Unsupported Manufacturer Code in MSU file");
    }
  } else if (VersionField(line, "#PROD_CODE=", shown_.productCode, "Unsupported Product Code in MSU file") ||
             VersionField(line, "#CUR_MAJVER=", shown_.curVerMaj, "Unsupported Current Major Version in MSU file") ||
             VersionField(line, "#CUR_MINVER=", shown_.curVerMin, "Unsupported Current Minor Version in MSU file")) {
  } else if (After(line, "#CUR_SUBVER=", rest) && ScanChar(rest, text)) {
    shown_.curVerSub = text;
  } else if (VersionField(line, "#NEW_MAJVER=", shown_.newVerMaj, "Unsupported New Major Version in MSU file") ||
             VersionField(line, "#NEW_MINVER=", shown_.newVerMin, "Unsupported New Minor Version in MSU file")) {
  } else if (After(line, "#NEW_SUBVER=", rest) && ScanChar(rest, text)) {
    shown_.newVerSub = text;
  } else if (After(line, "#CUR_CHECKSUM=", rest) && ScanHex(rest, hex)) {
    shown_.curChecksum = hex;
    shown_.curChecksumText = Printf("Check Sum: %lX", static_cast<unsigned long>(hex));
  } else if (After(line, "#NEW_CHECKSUM=", rest) && ScanHex(rest, hex)) {
    shown_.newChecksum = hex;
    shown_.newChecksumText = Printf("Check Sum: %lX", static_cast<unsigned long>(hex));
  } else if (CommentLine(line)) {
  } else if (After(line, "#SEGMENT=", rest) && ScanHex(rest, hex)) {
    if (hex > kSegmentFormatMax) SetStatus("Unsupported SEGMENT format in TKN file");
  } else if ((After(line, "#NOTE(", rest) && ScanHex(rest, hex)) || EmptyCommentLine(line)) {
    // ignored
  } else {
    std::string_view shownLine = line;
    while (!shownLine.empty() && shownLine.back() == '\n') shownLine.remove_suffix(1);
    SetStatus(Printf("Unsupported Debug Directive in MSU file: %20s", std::string(shownLine).c_str()));
  }
}

void ImageReader::EndWord() {
  if (wordDigits_ == 0) return;
  if (table_.count < table_.words.size()) {
    table_.words[table_.count++] = word_;
  } else if (!tableFull_) {
    tableFull_ = true;
    ok_ = false;
    SetStatus(Printf("\nERROR: more than %zu DIFF words in: %s", kImageWordMax, path_.c_str()));
  }
  word_ = 0;
  wordDigits_ = 0;
}

// A data line: its first character is not examined; a word still open when
// the line's text ends without a terminator is not counted.
void ImageReader::DataLine(std::string_view line) {
  word_ = 0;
  wordDigits_ = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const char c = line[i];
    const int digit = HexDigitValue(c);  // the line is upper case already
    if (digit >= 0) {
      if (wordDigits_ == kWordDigits) EndWord();
      word_ = word_ << 4 | static_cast<std::uint32_t>(digit);
      ++wordDigits_;
    } else if (c == ' ') {
      EndWord();
    } else if (c == ';' || c == '\r' || c == '\n') {
      EndWord();
      return;
    } else {
      SetStatus(Printf("\nERROR: illegal DIFF character %c in: %s", c, path_.c_str()));
      ok_ = false;
    }
  }
  word_ = 0;
  wordDigits_ = 0;
}

}  // namespace

bool ReadUpdateImage(std::FILE* file, const std::string& path, ImageProperties& shown, ImageWordTable& table) {
  return ImageReader(path, shown, table).Read(file);
}

bool ReadUpdateImage(const std::string& path, ImageProperties& shown, ImageWordTable& table) {
  table.count = 0;
  if (path.size() > kImagePathMax) {
    shown.status = Printf("\nERROR: image file path longer than %zu characters", kImagePathMax);
    shown.statusShown = true;
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "r");
  struct stat info {};
  if (file != nullptr && (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(file);  // a folder opens for reading here, but holds no file
    return false;
  }
  if (file == nullptr) return false;
  const bool ok = ReadUpdateImage(file, path, shown, table);
  std::fclose(file);
  return ok;
}

}  // namespace voltools
