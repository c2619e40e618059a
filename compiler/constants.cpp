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

}  // namespace

std::int32_t ParseConstant(CompileContext& cx, bool report, const char* word, int& type) {
  type = -1;
  const char first = word[0];
  auto fail = [&](const char* fmt) {
    if (report) ReportError(cx, Format(fmt, word));
    type = -1;
  };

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
  const bool hasDot = std::strchr(word, '.') != nullptr;
  enum Radix { kBinary, kOctal, kDecimal, kHex, kFloat } radix = hasDot ? kFloat : kDecimal;
  int resultType = hasDot ? kTypeFloat : kTypeWord;
  size_t start = 0;
  if (!hasDot && len >= 4 && !IsDigit(word[1])) {
    switch (word[1]) {
      case 'D': case 'd': radix = kDecimal; break;
      case 'O': case 'o': radix = kOctal; break;
      case 'X': case 'x': radix = kHex; break;
      case 'Y': case 'y': radix = kBinary; break;
      default:
        fail("Unknown radix in constant: '%s'");
        return 0;
    }
    start = 2;
  }
  size_t end = len;
  const char last = word[len - 1];
  if (!IsDigit(last)) {
    --end;
    switch (last) {
      case 'B': case 'b': resultType = kTypeByte; break;
      case 'W': case 'w': resultType = kTypeWord; break;
      case 'L': case 'l': resultType = kTypeLong; break;
      case 'F': case 'f': resultType = kTypeFloat; radix = kFloat; break;
      default:
        fail("Unknown SIZE for constant: '%s'");
        return 0;
    }
  }
  char digits[81];
  const size_t count = end > start ? end - start : 0;
  std::memcpy(digits, word + start, count);
  digits[count] = '\0';

  std::int32_t value = 0;
  switch (radix) {
    case kBinary: {
      std::uint32_t v = 0;
      std::uint32_t bit = 1;
      for (size_t i = count; i-- > 0; bit <<= 1) {
        if (digits[i] == '1') {
          v += bit;
        } else if (digits[i] != '0') {
          fail("Illegal binary constant: '%s'");
          return static_cast<std::int32_t>(v);
        }
      }
      value = static_cast<std::int32_t>(v);
      break;
    }
    case kOctal:
      if (!ScanInteger(digits, 8, value)) { fail("Illegal Octal constant: '%s'"); return 0; }
      break;
    case kDecimal:
      if (!ScanInteger(digits, 10, value)) { fail("Illegal Decimal constant: '%s'"); return 0; }
      break;
    case kHex:
      if (!ScanInteger(digits, 16, value)) { fail("Illegal Hexidecimal constant: '%s'"); return 0; }
      break;
    case kFloat: {
      double d = 0;
      bool outOfRange = false;
      if (!ScanFloat(digits, d, outOfRange) || std::isnan(d)) {
        fail("Illegal Floating Point constant: '%s'");
        return 0;
      }
      std::uint32_t packed = 0;
      if (outOfRange || !volmar::DoubleToModuleFloat(d, packed)) {
        fail("Floating Point Exponent out of range: '%s'");
        return 0;
      }
      value = static_cast<std::int32_t>(packed);
      break;
    }
  }
  type = resultType;
  if (report) {
    if (type == kTypeByte && (value < 0 || value > 255))
      ReportWarningOn(cx, word, Format("Byte Constant out of range: '%s'", word));
    else if (type == kTypeWord && (value < 0 || value > 65535))
      ReportWarningOn(cx, word, Format("Word Constant out of range: '%s'", word));
  }
  return value;
}

}  // namespace kestrel
