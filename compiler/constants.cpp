#include "constants.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "compile_context.h"
#include "module_float.h"
#include "report.h"

namespace kestrel {

void ResetConstants(CompileContext& cx) {
  cx.ConstantDataSize = 0;
  cx.ConstantDataDefined = 0;
}

void DefineConstantData(CompileContext& cx, int end) {
  assert(end <= kConstantDataCapacity);
  if (end <= cx.ConstantDataDefined) return;
  std::memset(cx.ConstantDataArea + cx.ConstantDataDefined, 0, static_cast<size_t>(end - cx.ConstantDataDefined));
  cx.ConstantDataDefined = end;
}

int AppendConstantData(CompileContext& cx, const void* bytes, int length) {
  if (length < 0 || length > kConstantDataCapacity - cx.ConstantDataSize) {
    ReportError(cx, Format("Constant data area full (%d bytes)", kConstantDataCapacity));
    return -1;
  }
  const int offset = cx.ConstantDataSize;
  DefineConstantData(cx, offset + length);
  if (length > 0) std::memcpy(cx.ConstantDataArea + offset, bytes, static_cast<size_t>(length));
  cx.ConstantDataSize += length;
  return offset;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Integer scan as the C library's "%lo", "%ld" and "%lx" read a word:
// optional sign, for hexadecimal an optional 0x, then digits up to the
// first that does not fit.  The value wraps to 32 bits.  Returns false
// when no digit was converted.
bool ScanInteger(const char* s, int radix, std::int32_t& value) {
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (radix == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitValue(s[2]) < 16) s += 2;
  std::uint32_t v = 0;
  int digits = 0;
  for (; DigitValue(*s) < radix; ++s, ++digits) v = v * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(DigitValue(*s));
  if (digits == 0) return false;
  value = static_cast<std::int32_t>(negative ? 0u - v : v);
  return true;
}

// Floating-point scan as "%lf" reads a word (decimal forms only).
bool ScanFloat(const char* s, double& value, bool& outOfRange) {
  outOfRange = false;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (*s == '+' || *s == '-') return false;
  const char* end = s + std::strlen(s);
  double v = 0;
  const auto [ptr, ec] = std::from_chars(s, end, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    outOfRange = true;
    return true;
  }
  if (ec != std::errc() || ptr == s) return false;
  value = negative ? -v : v;
  return true;
}

// A word's failure as a constant, reported when `report` asks for it.
void ReportConstantFailure(CompileContext& cx, bool report, const char* fmt, const char* word) {
  if (report) ReportError(cx, Format(fmt, word));
}

enum class NumberRadix { kBinary, kOctal, kDecimal, kHex, kFloat };

// How a numeric word is written: its radix, the type of its value, and
// where its digits start and end.
struct NumberForm {
  NumberRadix radix = NumberRadix::kDecimal;
  int type = kTypeWord;
  size_t start = 0;
  size_t end = 0;
};

// The radix letter after the first character (D, O, X or Y, in words of
// four or more characters without a ".") and the SIZE letter at the end
// (B, W, L or F); false after reporting an unknown one.
bool ReadNumberForm(CompileContext& cx, bool report, const char* word, size_t len, NumberForm& form) {
  const bool hasDot = std::strchr(word, '.') != nullptr;
  form.radix = hasDot ? NumberRadix::kFloat : NumberRadix::kDecimal;
  form.type = hasDot ? kTypeFloat : kTypeWord;
  if (!hasDot && len >= 4 && !IsDigit(word[1])) {
    switch (word[1]) {
      case 'D': case 'd': form.radix = NumberRadix::kDecimal; break;
      case 'O': case 'o': form.radix = NumberRadix::kOctal; break;
      case 'X': case 'x': form.radix = NumberRadix::kHex; break;
      case 'Y': case 'y': form.radix = NumberRadix::kBinary; break;
      default:
        ReportConstantFailure(cx, report, "Unknown radix in constant: '%s'", word);
        return false;
    }
    form.start = 2;
  }
  form.end = len;
  const char last = word[len - 1];
  if (!IsDigit(last)) {
    --form.end;
    switch (last) {
      case 'B': case 'b': form.type = kTypeByte; break;
      case 'W': case 'w': form.type = kTypeWord; break;
      case 'L': case 'l': form.type = kTypeLong; break;
      case 'F': case 'f': form.type = kTypeFloat; form.radix = NumberRadix::kFloat; break;
      default:
        ReportConstantFailure(cx, report, "Unknown SIZE for constant: '%s'", word);
        return false;
    }
  }
  return true;
}

// Binary digits, the last the lowest bit; false after reporting any other
// character, `value` then holding the bits read before it.
bool ConvertBinary(CompileContext& cx, bool report, const char* word, const char* digits, size_t count,
                   std::int32_t& value) {
  std::uint32_t v = 0;
  std::uint32_t bit = 1;
  for (size_t i = count; i-- > 0; bit <<= 1) {
    if (digits[i] == '1') {
      v += bit;
    } else if (digits[i] != '0') {
      ReportConstantFailure(cx, report, "Illegal binary constant: '%s'", word);
      value = static_cast<std::int32_t>(v);
      return false;
    }
  }
  value = static_cast<std::int32_t>(v);
  return true;
}

// Decimal floating-point digits packed as the module's float; false after
// reporting an illegal number or an exponent out of the module's range.
bool ConvertFloat(CompileContext& cx, bool report, const char* word, const char* digits, std::int32_t& value) {
  double d = 0;
  bool outOfRange = false;
  if (!ScanFloat(digits, d, outOfRange) || std::isnan(d)) {
    ReportConstantFailure(cx, report, "Illegal Floating Point constant: '%s'", word);
    return false;
  }
  std::uint32_t packed = 0;
  if (outOfRange || !volmar::DoubleToModuleFloat(d, packed)) {
    ReportConstantFailure(cx, report, "Floating Point Exponent out of range: '%s'", word);
    return false;
  }
  value = static_cast<std::int32_t>(packed);
  return true;
}

// The digits of `word` between its radix and SIZE letters converted in
// the radix; false after reporting illegal digits, `value` then left as
// the conversion left it.
bool ConvertDigits(CompileContext& cx, bool report, const char* word, const NumberForm& form, std::int32_t& value) {
  char digits[81];
  const size_t count = form.end > form.start ? form.end - form.start : 0;
  std::memcpy(digits, word + form.start, count);
  digits[count] = '\0';
  switch (form.radix) {
    case NumberRadix::kBinary: return ConvertBinary(cx, report, word, digits, count, value);
    case NumberRadix::kOctal:
      if (ScanInteger(digits, 8, value)) return true;
      ReportConstantFailure(cx, report, "Illegal Octal constant: '%s'", word);
      return false;
    case NumberRadix::kDecimal:
      if (ScanInteger(digits, 10, value)) return true;
      ReportConstantFailure(cx, report, "Illegal Decimal constant: '%s'", word);
      return false;
    case NumberRadix::kHex:
      if (ScanInteger(digits, 16, value)) return true;
      ReportConstantFailure(cx, report, "Illegal Hexidecimal constant: '%s'", word);
      return false;
    case NumberRadix::kFloat: return ConvertFloat(cx, report, word, digits, value);
  }
  return true;
}

// A BYTE or WORD constant whose value does not fit its SIZE is warned of.
void WarnConstantRange(CompileContext& cx, const char* word, int type, std::int32_t value) {
  if (type == kTypeByte && (value < 0 || value > 255))
    ReportWarningOn(cx, word, Format("Byte Constant out of range: '%s'", word));
  else if (type == kTypeWord && (value < 0 || value > 65535))
    ReportWarningOn(cx, word, Format("Word Constant out of range: '%s'", word));
}

}  // namespace

// A constant word: a "text" (kept in the constant data area, its offset
// the value), a 'character, or a number with its radix and SIZE letters.
std::int32_t ParseConstant(CompileContext& cx, bool report, const char* word, int& type) {
  type = -1;
  const char first = word[0];
  if (first == '"') {
    const int offset = AppendConstantData(cx, word + 1, static_cast<int>(std::strlen(word + 1)) + 1);
    if (offset < 0) return 0;
    type = kTypeString;
    return offset;
  }
  if (first == '\'') {
    type = kTypeByte;
    const std::int32_t value = static_cast<std::int8_t>(word[1]);
    if (report && value < 0) ReportWarningOn(cx, word, Format("Byte Constant out of range: '%s'", word));
    return value;
  }
  if (!IsDigit(first) && first != '-' && first != '+') return 0;
  const size_t len = std::strlen(word);
  if (len < 1 || len > 80) {
    ReportError(cx, "Numeric constant too large");
    return 0;
  }
  NumberForm form;
  if (!ReadNumberForm(cx, report, word, len, form)) return 0;
  std::int32_t value = 0;
  if (!ConvertDigits(cx, report, word, form, value)) return form.radix == NumberRadix::kBinary ? value : 0;
  type = form.type;
  if (report) WarnConstantRange(cx, word, type, value);
  return value;
}

}  // namespace kestrel
