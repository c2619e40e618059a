// The debugger's core: the link primitives on the serial line, the token
// and symbol file loader, the protocol engine that the link thread drives
// byte by byte, downloads and compares, the console requests of the
// module's program, and the run commands, break points, watch points and
// values that the windows (or volrun) ask for.  Plain C++: it sees the
// line through BytePort, time through Clock and the user through
// DebugView.
//
// Threads: the link thread runs LinkThreadBody() and everything the
// engine does (ProtocolEngine and all it calls).  The user-interface
// thread runs the commands (Step(), Download...(), LoadProgram(), the
// dialogs' edits).  They share, each read and written whole, the
// EngineState, LastQueryTime, the status registers, the break and watch
// lists and the console values; the loader tables are written only while
// the engine is IDLE.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "byte_port.h"
#include "clock.h"
#include "debug_view.h"
#include "engine_state.h"
#include "token_file_reader.h"

namespace volmar::debugger {

inline constexpr int kMaxPathLength = 150;      // token and symbol file paths
inline constexpr int kLineTableCapacity = 32000;
inline constexpr int kDataSymbolCapacity = 16000;
inline constexpr int kNameStoreCapacity = 64000;
inline constexpr int kListEntries = 10;          // BreakList and WatchList
inline constexpr int kWatchWindowLines = 2 * kListEntries;

// Time limits of the link, in milliseconds.
inline constexpr int kQueryHoleMs = 500;       // SendCommand sends at once this soon after a QUERY
inline constexpr int kDrainLimitMs = 2500;     // SendCommand's draining
inline constexpr int kQueryRetryMs = 1500;     // a silent module gives up the exchange
inline constexpr int kEchoWindowMs = 4;        // BACK's wait for the echo after the first read
// BACK's wait on a pseudo-terminal, the way to the virtual module: its
// bytes pass the kernel's terminal layer, whose work runs in ordinary
// kernel threads; on a loaded machine an echo takes hundreds of
// milliseconds there, where a real module's UART takes microseconds.
inline constexpr int kPseudoTerminalEchoWindowMs = 1000;
// What Exchange returns when it took no reply: the echo did not come (the
// byte stream may be out of step), the wait ran out, or STOP.
inline constexpr int kNoReply = -1;
inline constexpr int kStatusRetryMs = 8000;    // StatusRead's resync attempts; MonitorStep's wait after a console request
inline constexpr int kResetHoldMs = 1000;      // DTR low for the reset pulse

// The settings the debugger reads (section "Settings" of the store).
struct DebuggerSettings {
  int comSpeed = 0;         // 0: the token file's #DLSPEED decides
  int volmarRegFormat = 0;  // 0: the token file's #REGIMAGE decides
  int consIn = 0;           // 0 automatic, 1 console input prohibited, 2 allowed
};

// The size choice of the value dialog.
enum class ValueSize { Byte = 0, Word = 1, Long = 2, Float = 3 };

struct LineEntry {
  std::uint16_t address;  // first code byte of the source line
  std::int32_t position;  // where its text starts in the symbol file
};

struct DataSymbol {
  char type;              // B, W, L or F
  std::uint8_t location;  // program location 0..255
  std::int32_t name;      // offset of the name in the name store
};

// How the last download or compare ended, for callers that wait for it.
enum class TransferOutcome { None, Running, Succeeded, Failed };

class Debugger {
 public:
  Debugger(DebugView& view, Clock& clock);
  ~Debugger();
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  // ---- the port and the link thread's lifetime ------------------------------
  // The port the primitives use; the caller owns it (nullptr: none).  On
  // a pseudo-terminal BACK waits longer for its echo.
  void AttachPort(BytePort* port) {
    port_ = port;
    echoWindowMs_ = port != nullptr && port->IsPseudoTerminal() ? kPseudoTerminalEchoWindowMs : kEchoWindowMs;
  }
  BytePort* Port() const { return port_; }
  // Activation after the port was opened: speed from SpeedIndex, receive
  // buffer discarded, windows cleared, EXE2, console gate closed, the log
  // line.  The caller then starts the link thread.
  void Activate();
  // The link thread's body; returns when EngineState is STOP or
  // `terminate` is set.
  void LinkThreadBody(const std::atomic<bool>& terminate);
  // One round of that body: one byte read (up to 50 ms) and, when it is
  // not 0, handed to the engine.  False when no byte came.
  bool PumpOnce();

  // ---- shared state ----------------------------------------------------------
  EngineState State() const { return state_.Load(); }
  // A command of the user-interface thread: it wins over whatever the link
  // thread was about to set.
  void SetState(EngineState s) { state_.Store(s); }
  std::int64_t LastQueryTime() const { return lastQueryTime_.load(); }
  int PC() const { return pc_.load(); }
  int TR() const { return tr_.load(); }
  int SP() const { return sp_.load(); }
  int MP() const { return mp_.load(); }
  // The link speed and the module's register format: Unset until a
  // setting or a token file chooses.
  volmar::LineSpeed SpeedIndex() const { return speedIndex_.load(); }
  // Whether the last token file load took the speed from its #DLSPEED.
  bool SpeedFromTokenFile() const { return speedFromFile_; }
  void SetSpeedIndex(volmar::LineSpeed v) { speedIndex_.store(v); }
  volmar::RegisterFormat RegisterFormat() const { return registerFormat_.load(); }
  void SetRegisterFormat(volmar::RegisterFormat v) { registerFormat_.store(v); }
  const DebuggerSettings& Settings() const { return settings_; }
  void SetSettings(const DebuggerSettings& s) { settings_ = s; }
  int ConsoleInputLimit() const { return consoleInputLimit_; }
  bool ConsoleInputGateOpen() const { return gateOpen_.load(); }
  void SetConsoleInputGate(bool open) { gateOpen_.store(open); }
  TransferOutcome LastTransfer() const { return transfer_.load(); }
  // How often a wait for the module ran out (each sets IDLE).
  int TimeOuts() const { return timeOuts_.load(); }
  // How often a byte's echo did not come or another byte came instead:
  // each time the exchange took no reply, the line was drained and the
  // engine went back to IDLE.
  int LinkFaults() const { return linkFaults_.load(); }

  // ---- link primitives (link thread) -------------------------------------------
  // False when the echo did not come (logged as the text says).
  bool BACK(std::uint8_t b);
  void SendCommand(std::uint8_t b);
  // The module's reply to b, or kNoReply.
  int Exchange(std::uint8_t b);
  // The value, or -1 when a reply was missing.
  int GETVALUE(int location);
  int SETVALUE(int location, int value);
  bool ProtocolResync();

  // ---- loader (user-interface thread) -----------------------------------------
  // The path buffer: the token file to load (at most kMaxPathLength).
  // False, with nothing changed, for a longer path.
  bool SetPath(const std::string& path);
  const std::string& Path() const { return path_; }
  void DeriveDebugFileNames();
  const std::string& BaseName() const { return baseName_; }
  const std::string& TokenPath() const { return tokenPath_; }
  const std::string& SymbolPath() const { return symbolPath_; }
  void LoadSymbolFile();
  bool LoadTokenFile();
  // The calling order of every caller: derive, symbols, tokens.  True
  // when the token file loaded.
  bool LoadProgram(const std::string& tokenFileName);
  std::int32_t FindSourceLine(int address);
  // The LineTable index of the entry with exactly that address, or -1
  // (the same search and cache as FindSourceLine).
  int FindLineIndex(int address);
  // The source text of a line entry, read from the symbol file: at most
  // `maxBytes` bytes, cut at `maxChars` characters or the first CR or LF;
  // false when the read brought nothing.
  bool SourceText(int lineIndex, int maxBytes, int maxChars, std::string& text) const;
  void FillWatchWindow();
  void ShowWatchValues();
  bool SymbolFileOpen() const { return symbolFd_ >= 0; }

  const TokenFileImage& Tokens() const { return *tokens_; }
  int LineCount() const { return lineCount_; }
  const LineEntry& Line(int i) const { return lines_[static_cast<size_t>(i)]; }
  int DataSymbolCount() const { return dataCount_; }
  char DataType(int i) const { return data_[static_cast<size_t>(i)].type; }
  int DataLocation(int i) const { return data_[static_cast<size_t>(i)].location; }
  const char* DataName(int i) const { return names_.data() + data_[static_cast<size_t>(i)].name; }
  int BreakEntry(int k) const { return breakList_[static_cast<size_t>(k)].load(); }
  void SetBreakEntry(int k, int lineIndex) { breakList_[static_cast<size_t>(k)].store(lineIndex); }
  int WatchEntry(int k) const { return watchList_[static_cast<size_t>(k)].load(); }
  void SetWatchEntry(int k, int dataIndex) { watchList_[static_cast<size_t>(k)].store(dataIndex); }
  std::vector<std::string> WatchWindowLines() const;
  // The value last read for watch entry k (tests).
  void SetWatchValueForTest(int k, std::uint32_t v) { watchValues_[static_cast<size_t>(k)].store(v); }

  // ---- protocol engine (link thread) --------------------------------------------
  void ProtocolEngine(std::uint8_t byte);
  // What ProtocolEngine does with the byte, by EngineState.
  void HandleByte(std::uint8_t byte);
  void StatusRead();
  void MonitorStep(EngineState mode);

  // ---- console (link thread, and the key handlers) ------------------------------
  bool HandleConsoleRequest(std::uint8_t code);
  // The gate from the settings and the token file's directive.
  void SetConsoleInputGateFromSettings();
  // console_getkey: a key pressed in the console window.
  void ConsoleKey(int ch) { pendingKey_.store(ch & 0xFF); }
  // ConsEntryValKeyPress: a key pressed in the character entry field.
  void EntryKeyPressed() { entryKeyFlag_.store(true); }

  // ---- run commands (user-interface thread) -------------------------------------
  // Program menu.  Each returns once it has started a transfer (true) or
  // decided not to (false).
  bool DownloadCurrent();
  bool CompareCurrent();
  bool DownloadFromFile();
  bool CompareWithFile();
  bool DownloadCurrentAsm();
  bool CompareCurrentAsm();
  // The other menus; each acts only in the states the menu allows.
  void Step();
  void Pass();
  void Trace();
  void Execute();
  void MonitorVerbose();
  void MonitorSilent();
  void MonitorStop();
  void SwitchTask();
  void Reset();  // logs, pulses the reset line, RESET
  // The connection check of the Program and value commands: true once
  // the engine is IDLE, false when the user cancels.
  bool ConnectionCheck();

  // ---- values (user-interface thread sets, link thread uses) -------------------
  void SetExaminedLocation(int location) { examinedLocation_.store(location); }
  int ExaminedLocation() const { return examinedLocation_.load(); }
  void SetValueSize(ValueSize s) { valueSize_.store(s); }
  ValueSize Size() const { return valueSize_.load(); }
  void SetNewValue(long v) { newValue_.store(v); }
  void SetNewFloatValue(double v) { newFloatValue_.store(v); }
  // Examine and Change of the value dialog (after their location checks).
  bool Examine(int location);
  bool Change();

  // A transfer step failed: logged, ERR (link thread).
  void FailTransfer(const char* text) { TransferFailed(text); }

 private:
  enum class TransferKind { Download, Compare };
  enum class LoadUse { Tokens, DownloadAsm, CompareAsm };
  // Reads one byte, -1 for none; every byte read notes the time.
  int ReadOne();
  // Waits for one byte as Exchange does (1.5 s after LastQueryTime); -1
  // on time-out (logged, IDLE) or STOP.
  int WaitReply();
  bool Stopping() const { return state_.Load() == EngineState::STOP; }
  // A command came after the engine took up the byte it is handling: what
  // the engine was doing is superseded (its retries stop).
  bool CommandGiven() const {
    const std::int64_t seen = engineSerial_.load();
    return seen >= 0 && static_cast<std::uint32_t>(seen) != state_.Serial();
  }
  // The link thread moves the state on, but never away from STOP or
  // CLOSED, nor over a command given after the engine took up the byte it
  // is handling.
  void Advance(EngineState next);
  // A missing or wrong echo: the byte stream may be out of step, so
  // whatever the module still sends of it is drained before going on.
  void EchoFailed();
  void Log(const std::string& text) { view_.LogLine(text); }
  void LogF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ReplaceLastF(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Engine steps.
  void ReadValue();
  void WriteValue();
  void TaskSwitch();
  // False when TR was negative and nothing was read.
  bool ReadWatchValues();
  // WatchValuesRead of the view with the values of step `step`.
  void AnnounceWatchValues(std::int64_t step);
  void LogStatusLine(EngineState mode, int lineIndexOrMinus1, std::int32_t position);
  // Tells the view where the engine stopped (after a status read).
  void AnnounceStop();
  // Transfers.
  void StartTokenTransfer(TransferKind kind);
  void StartSegmentTransfer(TransferKind kind);
  void StartAsmTransfer(TransferKind kind);
  void SegmentPhase(TransferKind kind, int r);
  void ReportProgress(TransferKind kind, bool asmWords, int done, int total);
  void WordPhase(TransferKind kind, int r);
  void TransferFailed(const char* text);
  bool LoadForCommand(LoadUse use, bool& asmLoaded);
  bool StartProgramCommand(bool fromFile, LoadUse use, EngineState tokenState, EngineState asmState);
  // Console.
  void ConsoleOutput(std::uint8_t code, int dataBytes);
  void ConsoleNumberInput(std::uint8_t code);
  void ConsoleCharInput();
  void ConsoleKeyInput();
  void SendEntryBytes(std::uint64_t value, int count);
  // Loader.
  void CloseSymbolFile();
  void ClearLists();
  bool ReadSourceAt(std::int32_t position, int maxBytes, int maxChars, std::string& text) const;

  DebugView& view_;
  Clock& clock_;
  BytePort* port_ = nullptr;
  DebuggerSettings settings_;

  EngineStateCell state_;
  // The command serial when the engine took up its current byte; moves
  // outside the engine (a primitive called on its own) take the current one.
  std::atomic<std::int64_t> engineSerial_{-1};
  int echoWindowMs_ = kEchoWindowMs;
  std::atomic<int> linkFaults_{0};
  std::atomic<std::int64_t> lastQueryTime_{0};
  std::atomic<int> pc_{-1}, tr_{-1}, sp_{-1}, mp_{-1};
  std::atomic<int> savedSP_{-1};
  std::atomic<bool> silentMonitor_{false};
  std::atomic<volmar::LineSpeed> speedIndex_{volmar::LineSpeed::Unset};
  std::atomic<volmar::RegisterFormat> registerFormat_{volmar::RegisterFormat::Unset};
  int consoleInputLimit_ = 0;
  bool speedFromFile_ = false;
  std::atomic<bool> gateOpen_{false};
  std::atomic<TransferOutcome> transfer_{TransferOutcome::None};
  std::atomic<int> timeOuts_{0};
  std::atomic<std::int64_t> steps_{0};  // steps made (MonitorStep got as far as the status read)
  int lastByte_ = -1;  // the last byte a read brought in the current primitive

  // Transfers.
  int currentSegment_ = 0;

  // Console.
  std::atomic<int> pendingKey_{0};
  std::atomic<bool> entryKeyFlag_{false};
  long consoleValue_ = 0;
  double consoleFloat_ = 0.0;

  // Values.
  std::atomic<int> examinedLocation_{255};
  std::atomic<ValueSize> valueSize_{ValueSize::Byte};
  std::atomic<long> newValue_{0};
  std::atomic<double> newFloatValue_{0.0};
  std::array<std::atomic<std::uint32_t>, kListEntries> watchValues_{};

  // Loader tables.
  std::string path_, directory_, baseName_, tokenPath_, symbolPath_;
  std::unique_ptr<TokenFileImage> tokens_;
  std::vector<LineEntry> lines_;      // kLineTableCapacity, allocated once
  int lineCount_ = 0;
  std::vector<DataSymbol> data_;      // kDataSymbolCapacity, allocated once
  int dataCount_ = 0;
  std::vector<char> names_;           // kNameStoreCapacity
  int namesUsed_ = 0;
  std::array<std::atomic<int>, kListEntries> breakList_{};
  std::array<std::atomic<int>, kListEntries> watchList_{};
  int symbolFd_ = -1;
  std::atomic<int> cachedLine_{0};
  mutable std::mutex watchMutex_;
  std::vector<std::string> watchLines_;
};

}  // namespace volmar::debugger
