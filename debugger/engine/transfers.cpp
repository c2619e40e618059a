// Download and compare: the engine's transfer steps on the link thread:
// headers, lengths, data, progress lines and the states that chain the
// phases.
#include "transfers.h"

#include "protocol.h"

namespace volmar::debugger {

using namespace volmar::protocol;

namespace {

// This is compared with the absolute address, not the offset in the segment: a segment starting at
// 0x0110 reports first at 0x0120, showing 16 bytes.
constexpr int kProgressEvery = 32;  // a progress line after every 32nd address

// Bytes of the segments before `segment`, and of all of them.
int SegmentBytes(const TokenFileImage& t, int segments) {
  // Sums end minus start for the first `segments` segments, never going past segmentCount. With
  // segments [0,100) and [200,250), 1 gives 100 and segmentCount gives 150.
  int bytes = 0;
  for (int i = 0; i < segments && i < t.segmentCount; ++i)
    bytes += t.segments[static_cast<size_t>(i)].end - t.segments[static_cast<size_t>(i)].start;
  return bytes;
}

}  // namespace

// Carries the same counts as the log line to the listeners; asmWords tells word progress apart
// from byte progress.
void Transfers::ReportProgress(Kind kind, bool asmWords, int done, int total) {
  TransferProgress p;
  p.download = kind == Kind::Download;
  p.asmWords = asmWords;
  p.done = done;
  p.total = total;
  events_.TransferProgressed(p);
}

// ---- engine steps --------------------------------------------------------------

void Transfers::Fail(const char* text) {
  // Every failed step ends here. ERR waits for the module's QUERY, which ErrorQuery answers with
  // CMD_CONTINUE and a status read before the engine goes IDLE.
  link_.Log(text);
  outcome_.store(TransferOutcome::Failed);
  control_.Advance(EngineState::ERR);
}

// Holds the image for all later segments, so a program loaded meanwhile does not change the
// segments under way. The reply to the command is checked in SegmentPhase, starting at segment 0.
void Transfers::StartTokens(Kind kind, std::shared_ptr<const ProgramImage> image) {
  image_ = std::move(image);
  const int r = link_.Exchange(kind == Kind::Download ? CMD_DOWNLOAD : CMD_COMPARE);
  currentSegment_ = 0;
  SegmentPhase(kind, r);
}

// The addressed header: both kinds send CMD_DOWNLOAD, 0, 0, the space code
// and the address; each byte must be acknowledged.
bool Transfers::AddressedHeader(std::uint8_t space, int address, const char* const errors[5]) {
  // Only the address's high byte goes in the header; the caller sends the low byte itself and
  // passes that reply on as the phase's first acknowledgement. errors[i] is the message for byte i
  // when it is not acknowledged.
  const std::uint8_t bytes[5] = {CMD_DOWNLOAD, 0x00, 0x00, space, static_cast<std::uint8_t>(address >> 8)};
  for (int i = 0; i < 5; ++i) {
    if (link_.Exchange(bytes[i]) != BYTE_ACK) {
      Fail(errors[i]);
      return false;
    }
  }
  return true;
}

void Transfers::StartSegment(Kind kind) {
  static const char* const kDownload[5] = {
      "Program Did NOT Download: Header Error2", "Program Did NOT Download: Header Error3",
      "Program Did NOT Download: Header Error4", "Program Did NOT Download: Header Error5",
      "Program Did NOT Download: Header Error6"};
  static const char* const kCompare[5] = {
      "Program Did NOT Compare: Header Error2", "Program Did NOT Compare: Header Error3",
      "Program Did NOT Compare: Header Error4", "Program Did NOT Compare: Header Error5",
      "Program Did NOT Compare: Header Error6"};
  // StartSegment runs for a byte in DOWNLOAD_SEG or COMPARE_SEG. Without an earlier StartTokens
  // there is no image, and it returns with the state left as it is.
  if (image_ == nullptr) return;
  // currentSegment_ was moved on by SegmentPhase before it chose this state.
  const int start = image_->Tokens().segments[static_cast<size_t>(currentSegment_)].start;
  if (!AddressedHeader(SPACE_TOKENS, start, kind == Kind::Download ? kDownload : kCompare)) return;
  const int r = link_.Exchange(static_cast<std::uint8_t>(start & 0xFF));
  SegmentPhase(kind, r);
}

void Transfers::StartAsmWords(Kind kind, std::shared_ptr<const ProgramImage> image) {
  image_ = std::move(image);
  static const char* const kDownload[5] = {
      "Program Did NOT Download ASM: Header Error2", "Program Did NOT Download ASM: Header Error3",
      "Program Did NOT Download ASM: Header Error4", "Program Did NOT Download ASM: Header Error5",
      "Program Did NOT Download ASM: Header Error6"};
  static const char* const kCompare[5] = {
      "Program Did NOT Compare ASM: Header Error2", "Program Did NOT Compare ASM: Header Error3",
      "Program Did NOT Compare ASM: Header Error4", "Program Did NOT Compare ASM: Header Error5",
      "Program Did NOT Compare ASM: Header Error6"};
  // The words go to kAsmBaseAddress in the assembler space here, so this header needs no
  // per-segment address.
  if (!AddressedHeader(SPACE_ASM, kAsmBaseAddress, kind == Kind::Download ? kDownload : kCompare)) return;
  const int r = link_.Exchange(static_cast<std::uint8_t>(kAsmBaseAddress & 0xFF));
  WordPhase(kind, r);
}

// The length goes high byte first, then low, and each byte must be acknowledged. The data bytes
// follow while each reply is BYTE_ACK; the first other reply ends the loop short of seg.end.
void Transfers::SegmentPhase(Kind kind, int r) {
  const bool download = kind == Kind::Download;
  const TokenFileImage& tokens = image_->Tokens();
  const TokenSegment seg = tokens.segments[static_cast<size_t>(currentSegment_)];
  if (r != BYTE_ACK) {
    Fail(download ? "Program Did NOT Download: Header Error0" : "Program Did NOT Compare: Header Error0");
    return;
  }
  const int length = seg.end - seg.start;
  if (link_.Exchange(static_cast<std::uint8_t>((length >> 8) & 0xFF)) != BYTE_ACK) {
    Fail(download ? "Program Did NOT Download: Header Error1" : "Program Did NOT Compare: Header Error1");
    return;
  }
  r = link_.Exchange(static_cast<std::uint8_t>(length & 0xFF));
  if (download && r != BYTE_ACK) Fail("Program Did NOT Download HEADER LOW ERROR");
  // Progress counts across segments: `before` plus the bytes of this segment, out of the whole
  // program.
  const int before = SegmentBytes(tokens, currentSegment_);
  const int total = SegmentBytes(tokens, tokens.segmentCount);
  int a = seg.start;
  for (; r == BYTE_ACK && a < seg.end; ++a) {
    r = link_.Exchange(tokens.image[static_cast<size_t>(a)]);
    if (a % kProgressEvery == 0) {
      link_.ReplaceLastF(download ? "Downloading (%d bytes transfered)....." : "Comparing Segment (%d bytes transfered).....",
                   a - seg.start);
      ReportProgress(kind, false, before + a - seg.start, total);
    }
  }
  if (a == seg.end && r == BYTE_ACK) {
    link_.ReplaceLastF(download ? "Downloading Segment (%d bytes transfered)....." : "Comparing Segment(%d bytes tested).....",
                 length);
    ReportProgress(kind, false, before + length, total);
    link_.Log(download ? "Program Segment Downloaded...." : "Program Segment Verified: Identical to file.");
    // A download chains segment by segment, then moves to COMPARE, whose StartTokens begins again
    // at segment 0. Only the compare's last segment sets Succeeded and moves to TRACE2.
    if (currentSegment_ + 1 < tokens.segmentCount) {
      ++currentSegment_;
      control_.Advance(download ? EngineState::DOWNLOAD_SEG : EngineState::COMPARE_SEG);
    } else if (download) {
      control_.Advance(EngineState::COMPARE);
    } else {
      outcome_.store(TransferOutcome::Succeeded);
      control_.Advance(EngineState::TRACE2);
    }
    return;
  }
  Fail(download ? "Program Did NOT Download properly" : "Program Did NOT Verfify! Compare failed.");
}

// The word count goes high byte first, then low. Each word is sent high byte, then low byte, and
// the low byte goes only after the high one is acknowledged.
void Transfers::WordPhase(Kind kind, int r) {
  const bool download = kind == Kind::Download;
  const TokenFileImage& tokens = image_->Tokens();
  const int count = tokens.asmWordCount;
  if (r != BYTE_ACK) {
    Fail(download ? "Program Did NOT Download ASM: Header Error0." : "Program Did NOT Compare ASM: Header Error0.");
    return;
  }
  if (link_.Exchange(static_cast<std::uint8_t>((count >> 8) & 0xFF)) != BYTE_ACK) {
    Fail(download ? "Program Did NOT Download ASM: Header Error1" : "Program Did NOT Compare ASM: Header Error0.");
    return;
  }
  r = link_.Exchange(static_cast<std::uint8_t>(count & 0xFF));
  int w = kAsmBaseAddress;
  for (; r == BYTE_ACK && w < kAsmBaseAddress + count; ++w) {
    const std::uint16_t word = tokens.asmWords[static_cast<size_t>(w - kAsmBaseAddress)];
    r = link_.Exchange(static_cast<std::uint8_t>(word >> 8));
    if (r == BYTE_ACK)
      r = link_.Exchange(static_cast<std::uint8_t>(word & 0xFF));
    else
      Fail(download ? "Error Downloading ASM Low Byte" : "Error Comparing ASM Low Byte");
    // As with segments, progress follows the word address, so the first line shows at the first
    // multiple of 32 at or above kAsmBaseAddress.
    if (w % kProgressEvery == 0) {
      link_.ReplaceLastF(download ? "Downloading ASM (%d Words transfered)....." : "Comparing ASM (%d Words transfered).....",
                   w - kAsmBaseAddress);
      ReportProgress(kind, true, w - kAsmBaseAddress, count);
    }
  }
  if (w == kAsmBaseAddress + count && r == BYTE_ACK) {
    link_.ReplaceLastF(download ? "Downloading ASM (%d Words transfered)....." : "Comparing ASM (%d Words tested).....",
                 count);
    ReportProgress(kind, true, count, count);
    // The assembler words are downloaded, then compared, and a passed compare moves to DOWNLOAD,
    // so the token download follows them.
    if (download) {
      link_.Log("Program ASM Downloaded. Verifying....");
      control_.Advance(EngineState::COMPARE_ASM);
    } else {
      link_.Log("Program ASM Verified: Identical to file.");
      control_.Advance(EngineState::DOWNLOAD);
    }
    return;
  }
  Fail(download ? "Error Downloading ASM High Byte" : "Program ASM Did NOT Verfify! Compare failed.");
}

}  // namespace volmar::debugger
