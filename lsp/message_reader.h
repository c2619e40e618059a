// The base protocol's framing: "Content-Length: n" and other header lines,
// an empty line, then n bytes of JSON.  The reader takes bytes as they
// come and hands out whole message bodies, or an error for input it
// cannot frame; it then finds the next header and goes on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::lsp {

struct Frame {
  bool ok = true;
  std::string body;   // the message (ok)
  std::string error;  // what was wrong with the input (not ok)
};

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

}  // namespace kestrel::lsp
