/*
 * Splits a byte stream into message bodies framed by a Content-Length header. Feed appends to
 * buffer_, and Next looks for the empty line that ends the header and reads Content-Length from
 * the header lines. It then hands out the body, waits for more input, or calls Resync, which drops
 * input up to the next "Content-Length" and returns an error frame. searched_ records how far a
 * body still arriving was scanned; it is set to zero wherever the front of the buffer is dropped.
 * Finish reports any leftover non-blank input once.
 */
#include "message_reader.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace kit::framing {

namespace {

constexpr std::string_view kLengthHeader = "content-length";

// Where "Content-Length" (any case) first occurs in `text` at or after `from`.
size_t FindLengthHeader(std::string_view text, size_t from) {
  // The bound keeps strncasecmp inside `text`; a `from` past the end finds nothing.
  for (size_t i = from; i + kLengthHeader.size() <= text.size(); ++i)
    if (::strncasecmp(text.data() + i, kLengthHeader.data(), kLengthHeader.size()) == 0) return i;
  return std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool NestsDeeperThan(std::string_view body, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Example: "[[1]]" with limit 1 returns true at the second "[". A closer at depth 0 is
      // ignored, so stray "]" cannot lower the count.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string MessageReader::Framed(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

Frame MessageReader::Resync(std::string error) {
  // The search starts at 1 so that a header at position 0, the one just refused, is skipped;
  // otherwise every call would return the same error without shrinking the buffer.
  const size_t next = FindLengthHeader(buffer_, 1);
  buffer_.erase(0, next == std::string::npos ? buffer_.size() : next);
  searched_ = 0;
  return Frame{false, std::string(), std::move(error)};
}

std::optional<Frame> MessageReader::Next() {
  if (buffer_.empty()) return std::nullopt;
  // The header block ends with an empty line ("\r\n\r\n", or bare "\n"s).
  size_t end = std::string::npos, bodyStart = 0;
  // The scan stops at the header limit plus the four terminator bytes.
  for (size_t i = 0; i < buffer_.size() && i < kMaxHeader + 4; ++i) {
    if (buffer_[i] != '\n') continue;
    const size_t next = i + 1;
    if (next < buffer_.size() && buffer_[next] == '\n') {
      end = i, bodyStart = next + 1;
      break;
    }
    // Example: for "Content-Length: 2\r\n\r\n{}" the first "\n" is at 18, so end is 18 and
    // bodyStart is 21.
    if (next + 1 < buffer_.size() && buffer_[next] == '\r' && buffer_[next + 1] == '\n') {
      end = i, bodyStart = next + 2;
      break;
    }
  }
  if (end == std::string::npos) {
    if (buffer_.size() <= kMaxHeader) return std::nullopt;
    return Resync("header too long");
  }
  // Its lines: "Name: value"; Content-Length is the one that counts.
  std::optional<size_t> length;
  std::string_view header(buffer_.data(), end);
  bool bad = false;
  while (!header.empty() && !bad) {
    const size_t eol = header.find('\n');
    const std::string_view line = Trim(header.substr(0, eol));
    header.remove_prefix(eol == std::string_view::npos ? header.size() : eol + 1);
    // Lines left empty after trimming, such as a lone "\r", are skipped.
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      bad = true;
      break;
    }
    const std::string_view name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    if (name.size() != kLengthHeader.size() ||
        ::strncasecmp(name.data(), kLengthHeader.data(), kLengthHeader.size()) != 0)
      continue;  // Content-Type and the like
    // At most 12 digits keeps stoull far from overflow. A later Content-Length line replaces an
    // earlier one.
    if (value.empty() || value.size() > 12 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      bad = true;
      break;
    }
    length = std::stoull(std::string(value));
  }
  if (bad || !length) {
    // Perhaps the rest of a message whose Content-Length was too short:
    // the next header follows.
    return Resync(bad ? "malformed header" : "no Content-Length header");
  }
  if (*length > kMaxBody) {
    // The refused header goes first, so Resync searches from the start of its body.
    buffer_.erase(0, bodyStart);
    return Resync("Content-Length too large");
  }
  if (buffer_.size() - bodyStart < *length) {
    // Not all there yet, unless the Content-Length was too long: a whole
    // JSON value and then the next message's header.
    const size_t next = FindLengthHeader(buffer_, std::max(bodyStart, searched_));
    // Backing off by the name's length still finds a header that is split across two Feed calls.
    searched_ = buffer_.size() > kLengthHeader.size() ? buffer_.size() - kLengthHeader.size() : 0;
    if (next != std::string::npos &&
        nlohmann::json::accept(std::string_view(buffer_).substr(bodyStart, next - bodyStart))) {
      buffer_.erase(0, next);
      searched_ = 0;
      return Frame{false, std::string(), "Content-Length longer than the message"};
    }
    return std::nullopt;
  }
  searched_ = 0;
  Frame frame;
  frame.body = buffer_.substr(bodyStart, *length);
  buffer_.erase(0, bodyStart + *length);
  return frame;
}

std::optional<Frame> MessageReader::Finish() {
  searched_ = 0;
  // Input made only of blanks and line ends is no message and is not reported.
  if (buffer_.find_first_not_of(" \t\r\n") == std::string::npos) {
    buffer_.clear();
    return std::nullopt;
  }
  buffer_.clear();
  return Frame{false, std::string(), "input ended inside a message"};
}

}  // namespace kit::framing
