// Downloads and compares on the link thread: the addressed headers, the
// lengths, the data with their progress lines, and the states that chain
// the phases (assembly words, then each token segment, then the verify).
// A transfer works on the program image of the moment its phase began.
#pragma once

#include <atomic>
#include <memory>

#include "debugger_settings.h"
#include "engine_control.h"
#include "link.h"
#include "program_image.h"
#include "session_listener.h"

namespace volmar::debugger {

class Transfers {
 public:
  enum class Kind { Download, Compare };

  Transfers(Link& link, EngineControl& control, SessionListener& events) : link_(link), control_(control), events_(events) {}

  // A Program command started a transfer (user-interface thread).
  void Begin() {
    currentSegment_ = 0;
    outcome_.store(TransferOutcome::Running);
  }
  TransferOutcome Outcome() const { return outcome_.load(); }

  // The engine's steps, at the module's QUERY in the states DOWNLOAD and
  // COMPARE, DOWNLOAD_SEG and COMPARE_SEG, DOWNLOAD_ASM and COMPARE_ASM.
  void StartTokens(Kind kind, std::shared_ptr<const ProgramImage> image);
  void StartSegment(Kind kind);
  void StartAsmWords(Kind kind, std::shared_ptr<const ProgramImage> image);
  // A step failed: logged, ERR.
  void Fail(const char* text);

 private:
  void SegmentPhase(Kind kind, int r);
  void WordPhase(Kind kind, int r);
  bool AddressedHeader(std::uint8_t space, int address, const char* const errors[5]);
  void ReportProgress(Kind kind, bool asmWords, int done, int total);

  Link& link_;
  EngineControl& control_;
  SessionListener& events_;
  std::shared_ptr<const ProgramImage> image_;  // what the transfer sends (link thread)
  int currentSegment_ = 0;                     // the token segment in transfer
  std::atomic<TransferOutcome> outcome_{TransferOutcome::None};
};

}  // namespace volmar::debugger
