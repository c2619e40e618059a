/*
 * Converts between the bytes of a source file and the editor's text in both directions, without
 * losing a byte. Decoding splits the bytes at LF, drops a CR that stands just before an LF, and
 * turns each line's valid UTF-8 into characters; any other byte becomes the private character
 * U+F700 + byte. Encoding reverses this: each private byte character goes back to its byte, and
 * every other character is written as UTF-8. The column functions walk a line with the same
 * per-character byte lengths that the encoder writes, so byte offsets and editor offsets agree.
 */
#include "source_codec.h"

#include <algorithm>

namespace volide {

namespace {

// A character that the editor keeps as it is.
bool KeepsAsCharacter(char32_t c) {
  // Of the control characters only TAB is kept; NUL, a lone CR and the others become byte
  // characters.
  if (c < 0x20) return c == '\t';
  if (c == 0x7F) return false;
  // Real characters in the byte range are refused, so that they show byte by byte and cannot be
  // confused with a byte character; this keeps decoding one to one.
  if (c >= kByteCharBase && c <= kByteCharBase + 0xFF) return false;
  return c != 0x2028 && c != 0x2029 && c != 0xFDD0 && c != 0xFDD1 && c != 0xFFFC;
}

// Length of the valid UTF-8 sequence at `p` (1..4), with its code point in
// `c`; 0 when the bytes there are not valid UTF-8.
int Utf8Sequence(const unsigned char* p, size_t left, char32_t& c) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  // The lead byte fixes the length and the payload bits, e.g. 0xE2 gives length 3 and payload
  // 0x02; a continuation byte (0x80..0xBF) in lead position is invalid.
  int length;
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    length = 2, min = 0x80, c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3, min = 0x800, c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, c = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the line is invalid, so each of its bytes shows as a byte
  // character.
  if (left < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // This refuses overlong forms (C0 80 decodes to 0, which is below 0x80), values past U+10FFFF
  // and surrogate code points.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

void AppendLine(QString& out, const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    char32_t c = 0;
    const int length = Utf8Sequence(p + i, n - i, c);
    if (length > 0 && KeepsAsCharacter(c)) {
      // Code points above U+FFFF take a UTF-16 surrogate pair.
      if (c >= 0x10000) {
        out += QChar::highSurrogate(c);
        out += QChar::lowSurrogate(c);
      } else {
        out += QChar(static_cast<char16_t>(c));
      }
      i += static_cast<size_t>(length);
    } else {
      // Only the first byte: the bytes after it may start a valid sequence.
      out += QChar(static_cast<char16_t>(kByteCharBase + p[i]));
      ++i;
    }
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

QString DecodeSourceBytes(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t start = 0;
  // After a final LF, start equals bytes.size() and the loop runs once more for the empty last
  // line; e.g. "a\r\nb\n" gives "a\nb\n".
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = bytes.size();
    size_t contentEnd = end;
    // Only a CR directly before an LF is dropped; a CR at the very end of the bytes stays and
    // shows as a byte character.
    if (!last && contentEnd > start && data[contentEnd - 1] == '\r') --contentEnd;  // CR LF
    AppendLine(out, data + start, contentEnd - start);
    if (last) break;
    out += QLatin1Char('\n');
    start = end + 1;
  }
  return out;
}

namespace {

void AppendEncoded(std::string& out, QStringView line) {
  const qsizetype n = line.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = line[i].unicode();
    // A byte character becomes its raw byte again, e.g. U+F7C3 becomes 0xC3.
    if (u >= kByteCharBase && u <= kByteCharBase + 0xFF) {
      out += static_cast<char>(u - kByteCharBase);
    } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(line[i + 1].unicode())) {
      AppendUtf8(out, QChar::surrogateToUcs4(u, line[i + 1].unicode()));
      ++i;
    } else if (QChar::isSurrogate(u)) {
      AppendUtf8(out, 0xFFFD);  // a lone half of a pair cannot be written as UTF-8
    } else {
      AppendUtf8(out, u);
    }
  }
}

// The bytes the character at `i` takes in the file; `chars` is set to the
// editor characters it spans (2 for a surrogate pair).
int EncodedLength(QStringView line, qsizetype i, int& chars) {
  const char16_t u = line[i].unicode();
  chars = 1;
  // These lengths must match what AppendEncoded writes: 1 for ASCII and byte characters, 2 below
  // U+0800, 4 for a pair, otherwise 3.
  if (u < 0x80 || (u >= kByteCharBase && u <= kByteCharBase + 0xFF)) return 1;
  if (u < 0x800) return 2;
  if (QChar::isHighSurrogate(u) && i + 1 < line.size() && QChar::isLowSurrogate(line[i + 1].unicode())) {
    chars = 2;
    return 4;
  }
  return 3;  // also a lone surrogate, written as U+FFFD
}

}  // namespace

std::string EncodeSourceLine(const QString& line) {
  std::string out;
  out.reserve(static_cast<size_t>(line.size()));
  AppendEncoded(out, line);
  return out;
}

std::string EncodeSourceText(QStringView text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  qsizetype start = 0;
  // Running to i == size handles the last segment; a segment ends at either "\n" or U+2029.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != QChar::ParagraphSeparator && text[i] != QLatin1Char('\n')) continue;
    AppendEncoded(out, text.mid(start, i - start));
    // No separator follows the last segment, so a text that ends with a separator ends with "\n".
    if (i < text.size()) out += '\n';
    start = i + 1;
  }
  return out;
}

int SourceByteColumn(QStringView line, int index) {
  int bytes = 0, chars = 1;
  // An index past the end counts the whole line; e.g. for "aé", index 2 gives 1 + 2 = 3 bytes.
  const qsizetype end = std::min<qsizetype>(index, line.size());
  for (qsizetype i = 0; i < end; i += chars) bytes += EncodedLength(line, i, chars);
  return bytes;
}

int SourceCharColumn(QStringView line, int byte) {
  int bytes = 0, chars = 1;
  qsizetype i = 0;
  for (; i < line.size(); i += chars) {
    const int length = EncodedLength(line, i, chars);
    // The loop stops at the character whose bytes contain `byte`; e.g. for "aé", byte 2 falls
    // inside é and gives index 1.
    if (bytes + length > byte) break;
    bytes += length;
  }
  return static_cast<int>(i);
}

}  // namespace volide
