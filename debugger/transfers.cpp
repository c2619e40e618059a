// Download and compare: the Program menu's commands (load, connection
// check, start) on the user-interface thread, and the engine's transfer
// steps on the link thread: headers, lengths, data, progress lines and the
// states that chain the phases.
#include "debugger.h"
#include "protocol.h"

namespace volmar::debugger {

using namespace volmar::protocol;

namespace {

// Progress is tied to the address, not the count: a segment starting at 0x105 first reports at
// address 0x120, as 27 bytes done.
constexpr int kProgressEvery = 32;  // a progress line after every 32nd address

// Bytes of the segments before `segment`, and of all of them.
int SegmentBytes(const TokenFileImage& t, int segments) {
  // Sums end minus start over the first `segments` segments, capped at segmentCount. For [0,100)
  // and [200,250): 1 gives 100, and 2 or more give 150.
  int bytes = 0;
  for (int i = 0; i < segments && i < t.segmentCount; ++i)
    bytes += t.segments[static_cast<size_t>(i)].end - t.segments[static_cast<size_t>(i)].start;
  return bytes;
}

}  // namespace

// Packs the counts for the view; `done` and `total` are bytes for token segments and words for the
// assembly block.
void Debugger::ReportProgress(TransferKind kind, bool asmWords, int done, int total) {
  TransferProgress p;
  p.download = kind == TransferKind::Download;
  p.asmWords = asmWords;
  p.done = done;
  p.total = total;
  view_.ShowTransferProgress(p);
}

// ---- commands ------------------------------------------------------------------

bool Debugger::ConnectionCheck() {
  // Each OK in the dialog reads the state again, with no pause between tries; Cancel ends the
  // command.
  while (state_.Load() != EngineState::IDLE)
    if (!view_.ConfirmNotConnected()) return false;
  return true;
}

// Load for a Program command; false when the command ends here.
bool Debugger::LoadForCommand(LoadUse use, bool& asmLoaded) {
  // asmLoaded comes from asmWordCount even when the token load failed.
  DeriveDebugFileNames();
  LoadSymbolFile();
  const bool loaded = LoadTokenFile();
  asmLoaded = tokens_->asmWordCount > 0;
  const bool compareAsm = use == LoadUse::CompareAsm;
  // A failed token load goes on only for CompareAsm with ASM words loaded. The byteCount check
  // below still applies.
  if (!loaded && !(compareAsm && asmLoaded)) {
    Log("Could not load Token File.");
    view_.EnableProgramCommands(false);
    return false;
  }
  if (use == LoadUse::Tokens)
    LogF("Token File Loaded (%d bytes in %d segments).....", tokens_->byteCount, tokens_->segmentCount);
  else
    LogF("Token File Loaded (%d ASM words and %d tokens in %d segments).....", tokens_->asmWordCount,
         tokens_->byteCount, tokens_->segmentCount);
  // The commands are enabled here and disabled again when the file holds no tokens.
  view_.EnableProgramCommands(true);
  SetConsoleInputGateFromSettings();
  if (tokens_->byteCount == 0) {
    Log("Error: No Tokens in Token file.");
    view_.EnableProgramCommands(false);
    return false;
  }
  return true;
}

bool Debugger::StartProgramCommand(bool fromFile, LoadUse use, EngineState tokenState, EngineState asmState) {
  bool asmLoaded = false;
  // From a file, the path is set before anything is loaded. Otherwise the connection is checked
  // first, so the current tables are reloaded only when the engine is IDLE.
  if (fromFile) {
    std::string chosen;
    if (!view_.ChooseTokenFile(chosen)) return false;
    if (!SetPath(chosen)) {
      LogF("Token File path longer than %d characters.", kMaxPathLength);
      return false;
    }
    // The tables are loaded while the engine is IDLE only: the link thread
    // reads them while it steps.  When it is busy, the connection check
    // comes first.
    if (State() != EngineState::IDLE && !ConnectionCheck()) return false;
    // The check after loading keeps the load and the start apart: the engine must be IDLE before
    // the state is stored below.
    if (!LoadForCommand(use, asmLoaded) || !ConnectionCheck()) return false;
  } else {
    if (!ConnectionCheck() || !LoadForCommand(use, asmLoaded)) return false;
  }
  // The ASM commands pass DOWNLOAD or COMPARE as tokenState, so they log and signal a restart like
  // the token commands.
  const bool download = tokenState == EngineState::DOWNLOAD;
  Log(download ? "Downloading....." : "Comparing.....");
  if (download) view_.ProgramRestarting(RestartCause::Download);
  // The segment index and the outcome are set before the state is stored, so that the engine sees
  // segment 0 and Running once it acts on the new state.
  currentSegment_ = 0;
  transfer_.store(TransferOutcome::Running);
  // The ASM state is chosen only when ASM words were loaded; DownloadCurrentAsm without them runs
  // a plain token download.
  state_.Store(use != LoadUse::Tokens && asmLoaded ? asmState : tokenState);
  return true;
}

bool Debugger::DownloadCurrent() {
  return StartProgramCommand(false, LoadUse::Tokens, EngineState::DOWNLOAD, EngineState::DOWNLOAD);
}
bool Debugger::CompareCurrent() {
  return StartProgramCommand(false, LoadUse::Tokens, EngineState::COMPARE, EngineState::COMPARE);
}
bool Debugger::DownloadFromFile() {
  return StartProgramCommand(true, LoadUse::Tokens, EngineState::DOWNLOAD, EngineState::DOWNLOAD);
}
bool Debugger::CompareWithFile() {
  return StartProgramCommand(true, LoadUse::Tokens, EngineState::COMPARE, EngineState::COMPARE);
}
bool Debugger::DownloadCurrentAsm() {
  // The ASM download chains DOWNLOAD_ASM, then COMPARE_ASM, then DOWNLOAD; the token phases follow
  // as for Download Current.
  return StartProgramCommand(false, LoadUse::DownloadAsm, EngineState::DOWNLOAD, EngineState::DOWNLOAD_ASM);
}
bool Debugger::CompareCurrentAsm() {
  return StartProgramCommand(false, LoadUse::CompareAsm, EngineState::COMPARE, EngineState::COMPARE_ASM);
}

// ---- engine steps --------------------------------------------------------------

void Debugger::TransferFailed(const char* text) {
  // Every failed phase ends here: the outcome is Failed and the engine moves to ERR.
  Log(text);
  transfer_.store(TransferOutcome::Failed);
  Advance(EngineState::ERR);
}

void Debugger::StartTokenTransfer(TransferKind kind) {
  // The reply to the command byte is checked by SegmentPhase as its Header Error0.
  const int r = Exchange(kind == TransferKind::Download ? CMD_DOWNLOAD : CMD_COMPARE);
  currentSegment_ = 0;
  SegmentPhase(kind, r);
}

// The addressed header: both kinds send CMD_DOWNLOAD, 0, 0, the space code
// and the address; each byte must be acknowledged.
static bool AddressedHeader(Debugger& d, std::uint8_t space, int address, const char* const errors[5]) {
  // Only the high address byte is sent here; the caller sends the low byte and hands its reply to
  // the phase. For address 0x1234, 0x12 goes here and 0x34 from the caller.
  const std::uint8_t bytes[5] = {CMD_DOWNLOAD, 0x00, 0x00, space, static_cast<std::uint8_t>(address >> 8)};
  for (int i = 0; i < 5; ++i) {
    // The first byte not answered with BYTE_ACK stops the header, and its message is errors[i]. A
    // refused space code reports errors[3].
    if (d.Exchange(bytes[i]) != BYTE_ACK) {
      d.FailTransfer(errors[i]);
      return false;
    }
  }
  return true;
}

void Debugger::StartSegmentTransfer(TransferKind kind) {
  static const char* const kDownload[5] = {
      "Program Did NOT Download: Header Error2", "Program Did NOT Download: Header Error3",
      "Program Did NOT Download: Header Error4", "Program Did NOT Download: Header Error5",
      "Program Did NOT Download: Header Error6"};
  static const char* const kCompare[5] = {
      "Program Did NOT Compare: Header Error2", "Program Did NOT Compare: Header Error3",
      "Program Did NOT Compare: Header Error4", "Program Did NOT Compare: Header Error5",
      "Program Did NOT Compare: Header Error6"};
  // currentSegment_ was advanced by SegmentPhase before it moved to DOWNLOAD_SEG or COMPARE_SEG.
  const int start = tokens_->segments[static_cast<size_t>(currentSegment_)].start;
  if (!AddressedHeader(*this, SPACE_TOKENS, start, kind == TransferKind::Download ? kDownload : kCompare)) return;
  // The low address byte ends the header; SegmentPhase checks its reply.
  const int r = Exchange(static_cast<std::uint8_t>(start & 0xFF));
  SegmentPhase(kind, r);
}

void Debugger::StartAsmTransfer(TransferKind kind) {
  static const char* const kDownload[5] = {
      "Program Did NOT Download ASM: Header Error2", "Program Did NOT Download ASM: Header Error3",
      "Program Did NOT Download ASM: Header Error4", "Program Did NOT Download ASM: Header Error5",
      "Program Did NOT Download ASM: Header Error6"};
  static const char* const kCompare[5] = {
      "Program Did NOT Compare ASM: Header Error2", "Program Did NOT Compare ASM: Header Error3",
      "Program Did NOT Compare ASM: Header Error4", "Program Did NOT Compare ASM: Header Error5",
      "Program Did NOT Compare ASM: Header Error6"};
  if (!AddressedHeader(*this, SPACE_ASM, kAsmBaseAddress, kind == TransferKind::Download ? kDownload : kCompare))
    return;
  // Same as the token header, at the fixed ASM address.
  const int r = Exchange(static_cast<std::uint8_t>(kAsmBaseAddress & 0xFF));
  WordPhase(kind, r);
}

// `r` is the reply to the last header byte. Then come the length, high byte first, and the
// segment's bytes, each of which must be acknowledged.
void Debugger::SegmentPhase(TransferKind kind, int r) {
  const bool download = kind == TransferKind::Download;
  const TokenSegment seg = tokens_->segments[static_cast<size_t>(currentSegment_)];
  if (r != BYTE_ACK) {
    TransferFailed(download ? "Program Did NOT Download: Header Error0" : "Program Did NOT Compare: Header Error0");
    return;
  }
  const int length = seg.end - seg.start;
  if (Exchange(static_cast<std::uint8_t>((length >> 8) & 0xFF)) != BYTE_ACK) {
    TransferFailed(download ? "Program Did NOT Download: Header Error1" : "Program Did NOT Compare: Header Error1");
    return;
  }
  r = Exchange(static_cast<std::uint8_t>(length & 0xFF));
  // For a compare, a refused low length byte skips the loop and ends in the compare-failed message
  // below.
  if (download && r != BYTE_ACK) TransferFailed("Program Did NOT Download HEADER LOW ERROR");
  // `before` lets progress run over all segments: for the second of segments of 100 and 50 bytes,
  // done starts at 100 of 150.
  const int before = SegmentBytes(*tokens_, currentSegment_);
  const int total = SegmentBytes(*tokens_, tokens_->segmentCount);
  int a = seg.start;
  // The first reply other than BYTE_ACK ends the loop. `a` still advances past that byte, so a
  // refused last byte leaves a == seg.end; this is why `r` is checked too.
  for (; r == BYTE_ACK && a < seg.end; ++a) {
    r = Exchange(tokens_->image[static_cast<size_t>(a)]);
    if (a % kProgressEvery == 0) {
      ReplaceLastF(download ? "Downloading (%d bytes transfered)....." : "Comparing Segment (%d bytes transfered).....",
                   a - seg.start);
      ReportProgress(kind, false, before + a - seg.start, total);
    }
  }
  if (a == seg.end && r == BYTE_ACK) {
    ReplaceLastF(download ? "Downloading Segment (%d bytes transfered)....." : "Comparing Segment(%d bytes tested).....",
                 length);
    ReportProgress(kind, false, before + length, total);
    Log(download ? "Program Segment Downloaded...." : "Program Segment Verified: Identical to file.");
    // More segments repeat the phase for the next one. The last segment of a download goes to
    // COMPARE, which verifies the whole image from segment 0. The last of a compare ends the
    // transfer in TRACE2.
    if (currentSegment_ + 1 < tokens_->segmentCount) {
      ++currentSegment_;
      Advance(download ? EngineState::DOWNLOAD_SEG : EngineState::COMPARE_SEG);
    } else if (download) {
      Advance(EngineState::COMPARE);
    } else {
      transfer_.store(TransferOutcome::Succeeded);
      Advance(EngineState::TRACE2);
    }
    return;
  }
  TransferFailed(download ? "Program Did NOT Download properly" : "Program Did NOT Verfify! Compare failed.");
}

// Same shape as SegmentPhase: header reply, count high and low, then each word with its high byte
// first.
void Debugger::WordPhase(TransferKind kind, int r) {
  const bool download = kind == TransferKind::Download;
  const int count = tokens_->asmWordCount;
  if (r != BYTE_ACK) {
    TransferFailed(download ? "Program Did NOT Download ASM: Header Error0." : "Program Did NOT Compare ASM: Header Error0.");
    return;
  }
  if (Exchange(static_cast<std::uint8_t>((count >> 8) & 0xFF)) != BYTE_ACK) {
    TransferFailed(download ? "Program Did NOT Download ASM: Header Error1" : "Program Did NOT Compare ASM: Header Error0.");
    return;
  }
  r = Exchange(static_cast<std::uint8_t>(count & 0xFF));
  int w = kAsmBaseAddress;
  for (; r == BYTE_ACK && w < kAsmBaseAddress + count; ++w) {
    const std::uint16_t word = tokens_->asmWords[static_cast<size_t>(w - kAsmBaseAddress)];
    r = Exchange(static_cast<std::uint8_t>(word >> 8));
    // The low byte is sent only after the high byte was acknowledged.
    if (r == BYTE_ACK)
      r = Exchange(static_cast<std::uint8_t>(word & 0xFF));
    else
      TransferFailed(download ? "Error Downloading ASM Low Byte" : "Error Comparing ASM Low Byte");
    // As with segments, progress follows the word's address, not the number of words sent.
    if (w % kProgressEvery == 0) {
      ReplaceLastF(download ? "Downloading ASM (%d Words transfered)....." : "Comparing ASM (%d Words transfered).....",
                   w - kAsmBaseAddress);
      ReportProgress(kind, true, w - kAsmBaseAddress, count);
    }
  }
  if (w == kAsmBaseAddress + count && r == BYTE_ACK) {
    ReplaceLastF(download ? "Downloading ASM (%d Words transfered)....." : "Comparing ASM (%d Words tested).....",
                 count);
    ReportProgress(kind, true, count, count);
    // A downloaded ASM block is verified by COMPARE_ASM. A verified block then goes to DOWNLOAD,
    // the token transfer.
    if (download) {
      Log("Program ASM Downloaded. Verifying....");
      Advance(EngineState::COMPARE_ASM);
    } else {
      Log("Program ASM Verified: Identical to file.");
      Advance(EngineState::DOWNLOAD);
    }
    // Progress goes to the log line and the view so that the two agree.
    return;
  }
  TransferFailed(download ? "Error Downloading ASM High Byte" : "Program ASM Did NOT Verfify! Compare failed.");
}

}  // namespace volmar::debugger
