// The loaded program as the debugger knows it: the token file's image and
// the symbol file's line and data tables, one immutable object.  A load
// makes a new image and the session replaces the old one whole, so that a
// thread holding an image (the link thread in a step or a transfer, a
// window filling a list) never sees it change.
//
// The symbol file is kept open while its image lives: a line's source
// text is read from it when asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "token_file_reader.h"

namespace volmar::debugger {

inline constexpr int kMaxPathLength = 150;      // token and symbol file paths
inline constexpr int kLineTableCapacity = 32000;
inline constexpr int kDataSymbolCapacity = 16000;
inline constexpr int kNameStoreCapacity = 64000;

struct LineEntry {
  std::uint16_t address;  // first code byte of the source line
  std::int32_t position;  // where its text starts in the symbol file
};

struct DataSymbol {
  char type;              // B, W, L or F
  std::uint8_t location;  // program location 0..255
  std::int32_t name;      // offset of the name in the name store
};

// The file names of a program, from the path buffer (DeriveDebugFileNames).
struct ProgramFiles {
  std::string path;        // the token file as given (".tkn" added when it had no extension)
  std::string directory;   // with its separator, or empty
  std::string baseName;    // without folder and extension
  std::string tokenPath;   // directory + baseName + ".tkn"
  std::string symbolPath;  // directory + baseName + ".sym"
};

// Scanning backwards from the last character: the first '.' before any
// separator ('\\', ':' or '/') marks the extension, the first separator
// ends the scan.  The first two characters are never a separator (a drive
// "C:"); the first is never a dot, but the second may be.
ProgramFiles DeriveDebugFileNames(const std::string& path);

class ProgramImage {
 public:
  // No program: empty tables, no tokens.
  ProgramImage();
  ~ProgramImage();
  ProgramImage(const ProgramImage&) = delete;
  ProgramImage& operator=(const ProgramImage&) = delete;

  const ProgramFiles& Files() const { return files_; }
  const std::string& BaseName() const { return files_.baseName; }
  const std::string& TokenPath() const { return files_.tokenPath; }
  const std::string& SymbolPath() const { return files_.symbolPath; }

  // The token file as the reader left it (after a failed load: what was
  // read up to the fault), and whether it loaded without fault.
  const TokenFileImage& Tokens() const { return *tokens_; }
  bool TokensLoaded() const { return tokensLoaded_; }

  // The symbol file: whether it was read (and stays open), its lines and
  // data symbols.
  bool SymbolFileOpen() const { return symbolFd_ >= 0; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  const LineEntry& Line(int i) const { return lines_[static_cast<size_t>(i)]; }
  int DataSymbolCount() const { return static_cast<int>(data_.size()); }
  char DataType(int i) const { return data_[static_cast<size_t>(i)].type; }
  int DataLocation(int i) const { return data_[static_cast<size_t>(i)].location; }
  const char* DataName(int i) const { return names_.data() + data_[static_cast<size_t>(i)].name; }
  // The lines and data symbols the symbol file marks with '+' (break and
  // watch points set in the source), at most ten each, in file order.
  const std::vector<int>& MarkedLines() const { return markedLines_; }
  const std::vector<int>& MarkedData() const { return markedData_; }

  // The LineTable index of the entry with exactly that address, or -1,
  // through a cached entry and a proportional guess.
  int FindLineIndex(int address) const;
  // Its text's position in the symbol file, or -1.
  std::int32_t FindSourceLine(int address) const;
  // The source text of a line entry, read from the symbol file: at most
  // `maxBytes` bytes, cut at `maxChars` characters or the first CR or LF;
  // false when the read brought nothing.
  bool SourceText(int lineIndex, int maxBytes, int maxChars, std::string& text) const;
  bool ReadSourceAt(std::int32_t position, int maxBytes, int maxChars, std::string& text) const;

 private:
  friend class ProgramLoader;

  ProgramFiles files_;
  std::unique_ptr<TokenFileImage> tokens_;
  bool tokensLoaded_ = false;
  std::vector<LineEntry> lines_;
  std::vector<DataSymbol> data_;
  std::vector<char> names_;
  std::vector<int> markedLines_, markedData_;
  int symbolFd_ = -1;
  mutable std::atomic<int> cachedLine_{0};  // the last line found: steps mostly find it or the next one
};

}  // namespace volmar::debugger
