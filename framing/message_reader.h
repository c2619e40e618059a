// The base protocol's framing: "Content-Length: n" and other header lines,
// an empty line, then n bytes of JSON.  The reader takes bytes as they
// come and hands out whole message bodies, or an error for input it
// cannot frame; it then finds the next header and goes on.
//
// Every JSON-RPC server of the kit frames its messages here, and refuses
// here the bodies that nest too deeply (NestsDeeperThan) before it parses
// them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit::framing {

struct Frame {
  bool ok = true;
  std::string body;   // the message (ok)
  std::string error;  // what was wrong with the input (not ok)
};

// The deepest nesting of arrays and objects a message may have.  The JSON
// parser works without recursion, but copying or destroying a parsed value
// recurses once per level: a body of some 57,500 "[" (200 KB) ran a server
// out of stack.  Real messages nest a dozen levels at most.
inline constexpr size_t kMaxJsonDepth = 256;

// Whether the arrays and objects of `body` nest deeper than `limit` (the
// brackets inside strings do not count).  Works on any text, JSON or not,
// in one pass that stops at the first level past the limit; a server asks
// it before it parses a body.
bool NestsDeeperThan(std::string_view body, size_t limit = kMaxJsonDepth);

class MessageReader {
 public:
  static constexpr size_t kMaxBody = 64u << 20;   // a longer Content-Length is refused
  static constexpr size_t kMaxHeader = 8u << 10;  // header lines of one message, together

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next message or framing error; nullopt until more input is needed.
  std::optional<Frame> Next();
  // The input has ended: what is left is reported once as an error.
  std::optional<Frame> Finish();
  // The bytes received but not yet handed out.
  const std::string& Pending() const { return buffer_; }

  // `body` framed for writing.
  static std::string Framed(std::string_view body);

 private:
  // Drops the input up to the next "Content-Length" after the start (all
  // of it when there is none) and returns the error.
  Frame Resync(std::string error);

  std::string buffer_;
  size_t searched_ = 0;  // how far a body still coming was searched for the next header
};

}  // namespace kit::framing
