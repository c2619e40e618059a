// The token file: the linked EEPROM image as lines of hexadecimal bytes,
// preceded by the download directives and followed by the PIC program
// words of the embedded assembly.
#include <cstdio>
#include <memory>
#include <string>

#include "backend.h"
#include "compile_context.h"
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

// Appends `value` in hexadecimal with at least `digits` digits, as
// "%2.2x" (lower case) or "%4.4X" (upper case) write it.
void AppendHex(std::string& out, unsigned value, int digits, bool upper) {
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  for (int d = digits - 1; d >= 0; --d) out += hex[(value >> (4 * d)) & 15];
}

// Byte lines of one segment, with their page notes.  Every line is
// introduced by its line end.
class ByteLines {
 public:
  explicit ByteLines(std::string& out) : out_(out) {}

  // The next byte starts a new line, page 00.
  void StartSegment() {
    column_ = kBytesPerLine;
    lines_ = 0;
  }

  void Put(int byte) {
    if (column_ == kBytesPerLine) {
      if (lines_ % kLinesPerPage == 0) {
        out_ += "\n#NOTE(01): BYTE PAGE=";
        AppendHex(out_, static_cast<unsigned>(lines_ / kLinesPerPage), 2, true);
      }
      out_ += '\n';
      ++lines_;
      column_ = 0;
    }
    AppendHex(out_, static_cast<unsigned>(byte & 0xFF), 2, false);
    out_ += ' ';
    ++column_;
  }

 private:
  std::string& out_;  // the token file's text
  int column_ = kBytesPerLine;
  int lines_ = 0;
};

int DataSize(CompileContext& cx) {
  if (cx.ConstantDataSize < 0) return 0;
  return cx.ConstantDataSize < kConstantDataCapacity ? cx.ConstantDataSize : kConstantDataCapacity;
}

// The console form: two directive lines, then the object bytes and the
// data bytes, 16 to a line, each line ended by its line end.
int WriteConsoleTokenFile(CompileContext& cx) {
  std::unique_ptr<OutputFile> f = cx.outputs->Create(cx.RunFiles.tokenFile);
  if (!f) return -1;
  std::string text = Format("#DLSPEED=%1d\n#REGIMAGE=%1d\n", cx.DlSpeed, cx.RegImage);
  // Handed over in pieces of about 64 KiB, never the whole file at once.
  auto writeLines = [&text, &f](const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
      AppendHex(text, bytes[i], 2, false);
      text += ' ';
      if (i % kBytesPerLine == kBytesPerLine - 1 || i == count - 1) text += '\n';
      if (text.size() >= 65536 && text.back() == '\n') {
        f->Write(text);
        text.clear();
      }
    }
  };
  int codeEnd = 0;
  for (const Segment& s : cx.Segments)
    if (s.End > codeEnd) codeEnd = s.End;
  if (codeEnd > ObjectCapacity(cx.Console)) codeEnd = ObjectCapacity(cx.Console);
  text.reserve(65536 + 64);
  writeLines(cx.ObjectStream, codeEnd);
  writeLines(cx.ConstantDataArea, DataSize(cx));
  f->Write(text);
  f->Close();
  return 0;
}

}  // namespace

int GenerateCodePhase(CompileContext& cx) {
  if (cx.Console) return WriteConsoleTokenFile(cx);

  std::unique_ptr<OutputFile> f = cx.outputs->Create(cx.RunFiles.tokenFile);
  if (!f) {
    WriteReportLine(cx, "ERROR: Unable to Create Token File");
    return -1;
  }
  bool failed = false;
  std::string text = Format("#DLSPEED=%1d\n#REGIMAGE=%1d\n#CONSOLEIN=%1d", cx.DlSpeed, cx.RegImage, cx.ConsoleIn);
  text.reserve(4 * static_cast<size_t>(cx.ObjectPosition + DataSize(cx)) + 256);

  ByteLines lines(text);
  for (int i = 0; i < kMaxSegments; ++i) {
    const Segment& s = cx.Segments[i];
    if (s.End > cx.CodeSpace) {
      WriteReportLine(cx, Format("ERROR: Program Object Count: %d Exceeds EEprom Code Space: %d", s.End, cx.CodeSpace));
      failed = true;
      continue;
    }
    if (s.End == 0) continue;
    WriteReportLine(cx, Format("    %d Token Count in Segment %d", s.End, i));
    text += "\n#SEGMENT=";
    AppendHex(text, static_cast<unsigned>(s.Start), 4, true);
    if (failed) continue;
    lines.StartSegment();
    const int end = s.End < 65536 ? s.End : 65536;
    for (int a = s.Start < 0 ? 0 : s.Start; a < end; ++a) lines.Put(cx.ObjectStream[a]);
  }

  if (!failed) {
    // The data area goes on with the last segment's lines.
    const int size = DataSize(cx);
    for (int i = 0; i < size; ++i) lines.Put(cx.ConstantDataArea[i]);

    const int staticBytes = cx.ConstantDataSize;
    const int total = staticBytes + cx.CodeSize;
    if (total < cx.CodeSpace)
      WriteReportLine(
          cx, Format("    %d Static Bytes; Total Bytes: %d in Codespace: %d", staticBytes, total, cx.CodeSpace));
    else
      WriteReportLine(cx, Format("ERROR: %d Static Bytes plus Code object: %d Exceed Codespace: %d", staticBytes, total,
                                 cx.CodeSpace));

    const int words = cx.AsmWordCount < kAsmWordCapacity ? cx.AsmWordCount : kAsmWordCapacity;
    for (int w = kAsmFirstWord; w < words; ++w) {
      if ((w - kAsmFirstWord) % kWordsPerLine == 0) text += "\n& ";
      AppendHex(text, cx.AsmWords[w], 4, false);
      text += ' ';
    }
  }
  text += '\n';
  f->Write(text);
  f->Close();
  return failed ? -1 : 0;
}

}  // namespace kestrel
