// The token file reader: fills an image of the module's token memory, its
// segment table and the assembly word table from a .tkn file, and hands
// its '#' directives to the caller.  The one reader of the format: the
// debugger's loader and the virtual module's start-up load both use it.
//
// The file is read in pieces of at most 127 characters (a longer line
// goes on as a piece of its own), each upper-cased:
//   #DLSPEED=%d  #REGIMAGE=%d  #SEGMENT=%x  #CONSOLEIN=%d  #NOTE(%x):
//   &word word ...   assembly words (hexadecimal, four digits at most)
//   xx xx ...        token bytes (hexadecimal, two digits at most)
// A space completes a number early, ';', CR or LF end the line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link_settings.h"

namespace volmar {

inline constexpr int kTokenImageSize = 65536;
inline constexpr int kMaxTokenSegments = 8;
inline constexpr int kAsmWordCapacity = 4096;
inline constexpr int kTokenFilePieceLength = 127;

struct TokenSegment {
  int start = 0;  // first token address
  int end = 0;    // one past the last byte
};

// What a token file holds.  Large: keep one and load into it again.
struct TokenFileImage {
  std::array<std::uint8_t, kTokenImageSize> image{};  // by token address
  int byteCount = 0;                                  // token bytes read (not the highest address)
  std::array<TokenSegment, kMaxTokenSegments> segments{};
  int segmentCount = 0;
  std::array<std::uint16_t, kAsmWordCapacity> asmWords{};  // from word address 0x4000 on
  int asmWordCount = 0;
};

// The caller's side of a load: which directives it obeys, what they say,
// and the messages (one log line each, texts as the debugger shows them).
class TokenFileListener {
 public:
  virtual ~TokenFileListener() = default;
  // Whether "#DLSPEED", "#REGIMAGE" and "#CONSOLEIN" are obeyed at all;
  // an ignored directive is neither checked nor reported.
  virtual bool ObeysSpeed() const { return false; }
  virtual bool ObeysRegImage() const { return false; }
  virtual bool ObeysConsoleIn() const { return false; }
  // Values in range (0..2, 0..5, 0..2) of obeyed directives.
  virtual void Speed(LineSpeed /*speed*/) {}
  virtual void RegImage(RegisterFormat /*format*/) {}
  virtual void ConsoleIn(int /*limit*/) {}
  virtual void Message(const std::string& text) = 0;
};

enum class TokenFileResult {
  Loaded,     // every character was good
  NotOpened,  // the file could not be opened (nothing is reported)
  Failed,     // an illegal character or a capacity was met; what was read is kept
};

// Reads `path` into `out` (emptied first).  `baseName` names the program
// in the error messages.
TokenFileResult ReadTokenFile(const std::string& path, const std::string& baseName, TokenFileListener& listener,
                              TokenFileImage& out);

}  // namespace volmar
