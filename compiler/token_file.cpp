// The token file: the linked EEPROM image as lines of hexadecimal bytes,
// preceded by the download directives and followed by the PIC program
// words of the embedded assembly.
#include <cstdio>

#include "backend.h"
#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"

namespace kestrel {

namespace {

constexpr int kBytesPerLine = 16;
constexpr int kLinesPerPage = 16;
constexpr int kWordsPerLine = 8;

// Byte lines of one segment, with their page notes.  Every line is
// introduced by its line end.
class ByteLines {
 public:
  explicit ByteLines(std::FILE* f) : f_(f) {}

  // The next byte starts a new line, page 00.
  void BeginSegment() {
    column_ = kBytesPerLine;
    lines_ = 0;
  }

  void Put(int byte) {
    if (column_ == kBytesPerLine) {
      if (lines_ % kLinesPerPage == 0) std::fprintf(f_, "\n#NOTE(01): BYTE PAGE=%2.2X", lines_ / kLinesPerPage);
      std::fputc('\n', f_);
      ++lines_;
      column_ = 0;
    }
    std::fprintf(f_, "%2.2x ", byte & 0xFF);
    ++column_;
  }

 private:
  std::FILE* f_;
  int column_ = kBytesPerLine;
  int lines_ = 0;
};

int DataSize() {
  if (ConstantDataSize < 0) return 0;
  return ConstantDataSize < kConstantDataCapacity ? ConstantDataSize : kConstantDataCapacity;
}

// The console form: two directive lines, then the object bytes and the
// data bytes, 16 to a line, each line ended by its line end.
int WriteConsoleTokenFile() {
  std::FILE* f = std::fopen(RunFiles.tokenFile.c_str(), "w");
  if (!f) return -1;
  std::fprintf(f, "#DLSPEED=%1d\n#REGIMAGE=%1d\n", DlSpeed, RegImage);
  auto writeLines = [f](const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
      std::fprintf(f, "%2.2x ", bytes[i]);
      if (i % kBytesPerLine == kBytesPerLine - 1 || i == count - 1) std::fputc('\n', f);
    }
  };
  int codeEnd = 0;
  for (const Segment& s : Segments)
    if (s.End > codeEnd) codeEnd = s.End;
  if (codeEnd > kObjectCapacity) codeEnd = kObjectCapacity;
  writeLines(ObjectStream, codeEnd);
  writeLines(ConstantDataArea, DataSize());
  std::fclose(f);
  return 0;
}

}  // namespace

int GenerateCodePhase() {
  if constexpr (kConsole) return WriteConsoleTokenFile();

  std::FILE* f = std::fopen(RunFiles.tokenFile.c_str(), "w");
  if (!f) {
    WriteReportLine("ERROR: Unable to Create Token File");
    return -1;
  }
  bool failed = false;
  std::fprintf(f, "#DLSPEED=%1d\n#REGIMAGE=%1d\n#CONSOLEIN=%1d", DlSpeed, RegImage, ConsoleIn);

  ByteLines lines(f);
  for (int i = 0; i < kMaxSegments; ++i) {
    const Segment& s = Segments[i];
    if (s.End > CodeSpace) {
      WriteReportLine(Format("ERROR: Program Object Count: %d Exceeds EEprom Code Space: %d", s.End, CodeSpace));
      failed = true;
      continue;
    }
    if (s.End == 0) continue;
    WriteReportLine(Format("    %d Token Count in Segment %d", s.End, i));
    std::fprintf(f, "\n#SEGMENT=%4.4X", s.Start);
    if (failed) continue;
    lines.BeginSegment();
    const int end = s.End < 65536 ? s.End : 65536;
    for (int a = s.Start < 0 ? 0 : s.Start; a < end; ++a) lines.Put(ObjectStream[a]);
  }

  if (!failed) {
    // The data area goes on with the last segment's lines.
    const int size = DataSize();
    for (int i = 0; i < size; ++i) lines.Put(ConstantDataArea[i]);

    const int staticBytes = ConstantDataSize;
    const int total = staticBytes + CodeSize;
    if (total < CodeSpace)
      WriteReportLine(
          Format("    %d Static Bytes; Total Bytes: %d in Codespace: %d", staticBytes, total, CodeSpace));
    else
      WriteReportLine(Format("ERROR: %d Static Bytes plus Code object: %d Exceed Codespace: %d", staticBytes,
                             total, CodeSpace));

    const int words = AsmWordCount < kAsmWordCapacity ? AsmWordCount : kAsmWordCapacity;
    for (int w = kAsmFirstWord; w < words; ++w) {
      if ((w - kAsmFirstWord) % kWordsPerLine == 0) std::fputs("\n& ", f);
      std::fprintf(f, "%4.4x ", AsmWords[w]);
    }
  }
  std::fputc('\n', f);
  std::fclose(f);
  return failed ? -1 : 0;
}

}  // namespace kestrel
