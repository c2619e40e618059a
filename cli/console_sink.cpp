/*
 * Writes report lines to an output stream and, while pausing is on, stops for a key press once a
 * screenful has gone by; counter_ holds the lines since the last pause. Phase and Paged lines
 * check the limit and then count, Header and Message lines count without checking, and
 * BeginDiagnostic checks a lower limit.
 */
#include "console_sink.h"

#include <termios.h>
#include <unistd.h>

#include <utility>

namespace kestrel {

ConsoleSink::ConsoleSink(std::FILE* out, bool pause, std::function<void()> waitKey)
    : out_(out), pause_(pause), waitKey_(std::move(waitKey)) {}

void ConsoleSink::Print(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
}

void ConsoleSink::PauseAbove(int limit) {
  // Example: PageCheck with counter_ at 23 pauses and resets it to 0, and PageCheck's own
  // increment then makes it 1.
  if (counter_ > limit && pause_) {
    Print("Press any key for more lines...");
    // The prompt has no key read behind it yet, so it is flushed before the wait blocks.
    std::fflush(out_);
    if (waitKey_) waitKey_();
    counter_ = 0;
  }
}

void ConsoleSink::PageCheck() {
  PauseAbove(22);
  ++counter_;
}

void ConsoleSink::BeginDiagnostic() { PauseAbove(21); }

void ConsoleSink::AddReportLine(const std::string& text, LineKind kind) {
  switch (kind) {
    case LineKind::Phase:
    case LineKind::Paged:
      PageCheck();
      break;
    case LineKind::Header:
    case LineKind::Message:
      ++counter_;
      break;
    case LineKind::Plain:
    case LineKind::HeaderMore:
      break;
  }
  Print(text);
}

void WaitForKey() {
  std::fflush(stdout);
  unsigned char byte = 0;
  if (::isatty(STDIN_FILENO)) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios raw = saved;
      // Non-canonical mode returns a key without Enter, and without ECHO it is not shown; VMIN 1
      // and VTIME 0 block until exactly one byte arrives.
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      (void)!::read(STDIN_FILENO, &byte, 1);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      return;
    }
  }
  (void)!::read(STDIN_FILENO, &byte, 1);
}

}  // namespace kestrel
