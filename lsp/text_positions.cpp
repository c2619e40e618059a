/*
 * Converts between protocol positions (a line and a UTF-16 or UTF-8 character count) and byte
 * offsets in the text, and between file URIs and paths. SequenceLength alone decides how many
 * bytes a character spans. ByteColumn and Character both step through a line with it, so a byte
 * that is not UTF-8 is counted the same way in both directions. OffsetOf finds a line's start by
 * counting newlines, cuts the line with LineOf and hands it to ByteColumn.
 */
#include "text_positions.h"

#include <algorithm>

namespace kestrel::lsp {

namespace {

// The length of the UTF-8 sequence at `i`, or 1 when it is not one.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  // A lead byte 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives 4; a continuation or other
  // byte gives 0, which the next line turns into 1. Example: C3 A9 starts with C3, and C3 >> 5 is
  // 6, so 2.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A sequence that runs past the end of the string, or one with a byte that is not 10xxxxxx,
  // counts as a single byte.
  if (n <= 1 || i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 1;
  return n;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int ByteColumn(std::string_view line, int64_t character, Encoding encoding) {
  if (character <= 0) return 0;
  if (encoding == Encoding::Utf8)
    return static_cast<int>(std::min<int64_t>(character, static_cast<int64_t>(line.size())));
  int64_t units = 0;
  size_t i = 0;
  while (i < line.size() && units < character) {
    const size_t n = SequenceLength(line, i);
    // A four-byte sequence is one UTF-16 pair, so it counts two units. The loop stops only between
    // sequences: for F0 9F 98 80 followed by 'a', character 1 takes units from 0 to 2 and returns
    // 4, the byte after the pair.
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return static_cast<int>(i);
}

int64_t Character(std::string_view line, int column, Encoding encoding) {
  const size_t end = std::min(static_cast<size_t>(std::max(column, 0)), line.size());
  if (encoding == Encoding::Utf8) return static_cast<int64_t>(end);
  int64_t units = 0;
  // A column inside a sequence counts the whole sequence: column 1 of C3 A9 gives 1.
  for (size_t i = 0; i < end;) {
    const size_t n = SequenceLength(line, i);
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::string_view LineOf(std::string_view text, int64_t line) {
  size_t start = 0;
  for (int64_t n = 0; n < line; ++n) {
    const size_t eol = text.find('\n', start);
    if (eol == std::string_view::npos) return {};
    start = eol + 1;
  }
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view l = text.substr(start, end - start);
  // Dropping the "\r" keeps ByteColumn's clamp before a CRLF line end.
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return l;
}

size_t OffsetOf(std::string_view text, int64_t line, int64_t character, Encoding encoding) {
  size_t start = 0;
  for (int64_t n = 0; n < line; ++n) {
    const size_t eol = text.find('\n', start);
    // A line past the last one gives the end of the text.
    if (eol == std::string_view::npos) return text.size();
    start = eol + 1;
  }
  // A character past the line's end clamps to that line's end, before any "\r", never into the
  // next line.
  return start + static_cast<size_t>(ByteColumn(LineOf(text.substr(start), 0), character, encoding));
}

std::string UriToPath(const std::string& uri) {
  std::string rest;
  if (uri.compare(0, 7, "file://") == 0) {
    rest = uri.substr(7);
    if (!rest.empty() && rest[0] != '/') rest.erase(0, std::min(rest.find('/'), rest.size()));  // a host
  } else {
    const size_t colon = uri.find(':');
    // Example: "untitled:Untitled-1" becomes "/untitled:/Untitled-1"; text without a colon goes
    // under "/uri:/".
    rest = "/" + (colon == std::string::npos ? std::string("uri:") : uri.substr(0, colon + 1)) + "/" +
           (colon == std::string::npos ? uri : uri.substr(colon + 1));
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it is copied as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
      path += static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      break;
    } else {
      path += rest[i];
    }
  }
  // Removes the NUL bytes that "%00" would put in the path.
  path.erase(std::remove(path.begin(), path.end(), '\0'), path.end());
  return path.empty() ? "/" : path;
}

std::string PathToUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // Any other byte is percent-encoded in upper-case hex, each byte of a multibyte character on
    // its own: a space becomes "%20".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace kestrel::lsp
