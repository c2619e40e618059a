/*
 * Serves the Debug Adapter Protocol. Framed JSON requests arrive through Receive, and Handle
 * dispatches them by command name; each answer is sent as a response, followed by the Call's
 * deferred actions, which start runs and send events. The debug session reports from its link
 * thread through the notice methods, which only queue a Notice under mutex_ and bump the eventfd.
 * Pump, run after every message, drains that queue into events. Launch compiles or loads the
 * program, reads its line map and downloads it, and the first run starts only once both launch and
 * configurationDone are answered.
 */
#include "dap_server.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kestrel/compiler.h"
#include "link_settings.h"
#include "virtual_module_port.h"
#include "watch_break.h"

namespace kit::dap {

namespace fs = std::filesystem;
using volmar::debugger::DebuggerSettings;
using volmar::debugger::DebugSession;
using volmar::debugger::PortChoice;
using volmar::debugger::TransferOutcome;
using volmar::debugger::ValueSize;

namespace {

// The threads answer lists only this id, and every stopped event carries it.
constexpr int kThreadId = 1;          // the one thread: the program
constexpr int kAnswerLimitMs = 5000;  // a module must answer this soon after the reset
constexpr int kSilenceLimitMs = 5000; // a running module that says nothing this long has gone
// 600000 ms, ten minutes: the bound ConnectAndDownload puts on a whole download and verify.
constexpr int kTransferLimitMs = 600000;
constexpr int kValueLimitMs = 3000;   // one value read
constexpr int kEntryStepLimit = 200;  // steps stopOnEntry takes to reach the program's own code
// Caps the elements listed for an array, since each element is a separate read that can take up to
// kValueLimitMs.
constexpr int kMaxArrayShown = 256;

// Variable references: the kind in the low byte, the stop they belong to
// above it (a reference of an earlier stop is refused).
enum RefKind : int { kLocals = 1, kGlobals = 2, kArray = 3 };

// An error answered as the request's failed response.
struct RequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Returns a static null for a non-object or a missing key, so callers can test the result without
// throwing; the reference stays valid because kNull is static.
const json& Member(const json& args, const char* key) {
  static const json kNull;
  if (!args.is_object()) return kNull;
  const auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

// An absent or null argument yields an empty string unless it is required. A value of the wrong
// type throws RequestError, which Handle turns into a failed response.
std::string StringArg(const json& args, const char* key, bool required = false) {
  const json& v = Member(args, key);
  if (v.is_null()) {
    if (required) throw RequestError(std::string("the argument \"") + key + "\" is missing");
    return std::string();
  }
  if (!v.is_string()) throw RequestError(std::string("the argument \"") + key + "\" is not a string");
  return v.get<std::string>();
}

// Floats are rejected by is_number_integer, and the ±1e9 bound keeps the cast to int from
// overflowing.
int IntArg(const json& args, const char* key, int fallback) {
  const json& v = Member(args, key);
  if (v.is_null()) return fallback;
  if (!v.is_number_integer()) throw RequestError(std::string("the argument \"") + key + "\" is not a whole number");
  const long long n = v.get<long long>();
  if (n < -1000000000LL || n > 1000000000LL) throw RequestError(std::string("the argument \"") + key + "\" is out of range");
  return static_cast<int>(n);
}

bool BoolArg(const json& args, const char* key, bool fallback) {
  const json& v = Member(args, key);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) throw RequestError(std::string("the argument \"") + key + "\" is not true or false");
  return v.get<bool>();
}

// Each char is cast to unsigned char first, because tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Any type other than WORD, LONG or FLOAT, including an unknown one, is read as a byte.
ValueSize SizeOf(const std::string& type) {
  if (type == "WORD") return ValueSize::Word;
  if (type == "LONG") return ValueSize::Long;
  if (type == "FLOAT") return ValueSize::Float;
  return ValueSize::Byte;
}

// Byte is 1, Word is 2, and Long and Float are 4; ReadValue steps through array elements by this
// size.
int BytesOf(const std::string& type) {
  const ValueSize s = SizeOf(type);
  return s == ValueSize::Byte ? 1 : s == ValueSize::Word ? 2 : 4;
}

// The compile's report goes nowhere: its errors come from the result.
struct NoReport : kestrel::ReportSink {
  void AddReportLine(const std::string&, kestrel::LineKind) override {}
};

// A failed compile's errors, as "FILE:LINE: error: MESSAGE" lines.
std::string ErrorLines(const kestrel::CompileResult& r, const fs::path& folder) {
  // Only error diagnostics are listed. A file index outside sourceFiles is shown as the end of the
  // program, and relative sources are resolved against folder. The loop stops once the text passes
  // 4000 characters; the line that crossed the limit is kept.
  std::string out;
  for (const kestrel::Diagnostic& d : r.diagnostics) {
    if (d.kind != kestrel::DiagnosticKind::Error) continue;
    const int file = d.statement.file;
    std::string where = "(end of the program)";
    if (file >= 0 && file < static_cast<int>(r.sourceFiles.size())) {
      fs::path p(r.sourceFiles[static_cast<size_t>(file)]);
      if (p.is_relative()) p = folder / p;
      where = p.lexically_normal().string() + ":" + std::to_string(d.statement.line);
    }
    out += where + ": error: " + d.message + "\n";
    if (out.size() > 4000) break;
  }
  // A failed compile with no error diagnostic still gets one line.
  return out.empty() ? std::string("the compile failed\n") : out;
}

}  // namespace

Server::Server(std::ostream& out, ServerOptions options) : out_(out), options_(options) {
  // If eventfd fails, wakeFd_ is negative; Queue and Pump then skip the descriptor.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Server::~Server() {
  // CloseSession removes this server as the session's listener before the descriptor that Queue
  // writes to is closed.
  CloseSession();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// ---- messages ------------------------------------------------------------------------------

void Server::Receive(std::string_view bytes) {
  // The reader keeps partial input across calls. Each complete frame is handled, and the notice
  // queue pumped, before the next frame is taken. The loop stops once Disconnect or EndOfInput
  // sets finished_.
  reader_.Feed(bytes);
  while (!finished_) {
    std::optional<kit::framing::Frame> frame = reader_.Next();
    if (!frame) break;
    if (frame->ok) {
      Handle(frame->body);
    } else {
      Log("input: " + frame->error);
      // The request's seq is unknown here, so the failure answers seq 0 with an empty command.
      Respond(json{{"seq", 0}, {"command", ""}}, false, json(), "unreadable message: " + frame->error);
    }
    Pump();
  }
}

void Server::EndOfInput() {
  Log("input ended");
  CloseSession();
  finished_ = true;
}

void Server::Handle(const std::string& body) {
  // Nesting depth is checked on the raw text before parsing. json::parse is called with exceptions
  // off and returns a discarded value on bad input.
  if (kit::framing::NestsDeeperThan(body)) {
    Respond(json{{"seq", 0}, {"command", ""}}, false, json(),
            "message refused: arrays and objects nested deeper than " + std::to_string(kit::framing::kMaxJsonDepth) +
                " levels");
    return;
  }
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    Respond(json{{"seq", 0}, {"command", ""}}, false, json(), "malformed message: not a JSON object");
    return;
  }
  const json& command = Member(message, "command");
  if (Member(message, "type") != "request" || !command.is_string()) {
    Respond(message, false, json(), "not a request: \"type\" must be \"request\" and \"command\" a string");
    return;
  }
  const std::string name = command.get<std::string>();
  Log("<- " + name);
  const auto handler = Handlers().find(name);
  if (handler == Handlers().end()) {
    Respond(message, false, json(), "unknown command: " + name);
    return;
  }
  const json& args = Member(message, "arguments");
  // Arguments default to an empty object. The after list collects actions that run only once a
  // success response has gone out.
  Call call{args.is_null() ? json::object() : args, {}};
  try {
    if (!call.args.is_object()) throw RequestError("the arguments are not an object");
    // Every command except initialize is refused until initialize has been received.
    if (!initialized_ && name != "initialize") throw RequestError("the adapter is not initialized");
    const json result = (this->*handler->second)(call);
    Respond(message, true, result);
  } catch (const RequestError& e) {
    Respond(message, false, json(), e.what());
    return;
  } catch (const std::exception& e) {
    Respond(message, false, json(), std::string("internal error: ") + e.what());
    return;
  }
  // These run after Respond, so the client sees the response before any initialized, stopped or
  // terminated event they send.
  for (auto& after : call.after) after();
}

void Server::Respond(const json& request, bool success, const json& body, const std::string& message) {
  json response{{"type", "response"},
                {"request_seq", Member(request, "seq").is_number_integer() ? Member(request, "seq") : json(0)},
                {"success", success},
                {"command", Member(request, "command").is_string() ? Member(request, "command") : json("")}};
  if (!body.is_null()) response["body"] = body;
  if (!success) response["message"] = message;
  Send(response);
}

void Server::SendEvent(const std::string& event, const json& body) {
  Send(json{{"type", "event"}, {"event", event}, {"body", body}});
}

void Server::Send(json message) {
  // Responses and events share one seq counter, so every outgoing message gets the next number.
  message["seq"] = seq_++;
  // The replace handler substitutes invalid UTF-8, from program output for instance, instead of
  // letting dump throw.
  const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  out_ << kit::framing::MessageReader::Framed(text);
  out_.flush();
  if (options_.log) *options_.log << "-> " << text.substr(0, 300) << std::endl;
}

void Server::Output(const std::string& category, const std::string& text) {
  SendEvent("output", json{{"category", category}, {"output", text}});
}

void Server::Log(const std::string& text) {
  if (options_.log) *options_.log << text << std::endl;
}

// Called from the link thread. The lock covers only the push, and the eventfd write adds 1 to its
// counter to wake the reader. Its result is ignored because the descriptor is non-blocking.
void Server::Queue(Notice notice) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(std::move(notice));
  }
  const std::uint64_t one = 1;
  if (wakeFd_ >= 0) (void)::write(wakeFd_, &one, sizeof one);
}

// Built once on first use. Handle looks command names up here and calls the member through the
// pointer.
const std::map<std::string, Server::Handler>& Server::Handlers() {
  static const std::map<std::string, Handler> kHandlers = {
      {"initialize", &Server::Initialize},
      {"launch", &Server::Launch},
      {"configurationDone", &Server::ConfigurationDone},
      {"setBreakpoints", &Server::SetBreakpoints},
      {"setExceptionBreakpoints", &Server::SetExceptionBreakpoints},
      {"threads", &Server::Threads},
      {"stackTrace", &Server::StackTrace},
      {"scopes", &Server::Scopes},
      {"variables", &Server::Variables},
      {"setVariable", &Server::SetVariable},
      {"evaluate", &Server::Evaluate},
      {"continue", &Server::Continue},
      {"next", &Server::Next},
      {"stepIn", &Server::StepIn},
      {"stepOut", &Server::StepOut},
      {"pause", &Server::Pause},
      {"stepBack", &Server::StepBack},
      {"reverseContinue", &Server::ReverseContinue},
      {"restart", &Server::Restart},
      {"disconnect", &Server::Disconnect},
      {"terminate", &Server::Terminate},
  };
  return kHandlers;
}

// ---- what the link thread tells ---------------------------------------------------------

void Server::LogLine(const std::string& text) { Queue({Notice::Log, text}); }
// The session's callbacks only queue notices; the stop and fault fields go in the Notice's a and
// b, and Pump acts on them on the request side.
void Server::ConsoleOutput(const std::string& text) { Queue({Notice::Output, text}); }
void Server::Stopped(int lineIndex, int pc) { Queue({Notice::Stop, std::string(), lineIndex, pc}); }
void Server::ProgramFault(const std::string& fault, int address) { Queue({Notice::Fault, fault, address}); }
void Server::ProgramEnded() { Queue({Notice::Ended, std::string()}); }

// valueUpdates_ lets ReadValue tell a fresh answer from an old one; newValue is replaced only when
// the fields carry one.
void Server::ValueFieldsChanged(const volmar::debugger::ValueFields& fields) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fields.setNew) lastValue_.newValue = fields.newValue;
  ++valueUpdates_;
}

void Server::Pump() {
  std::uint64_t count = 0;
  // Reading resets the eventfd counter. The descriptor is non-blocking, so an empty counter just
  // fails the read and draining goes on.
  if (wakeFd_ >= 0) (void)::read(wakeFd_, &count, sizeof count);
  for (;;) {
    Notice n;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Each notice is taken under the lock and handled without it, so sending and session calls
      // never hold mutex_.
      if (notices_.empty()) break;
      n = std::move(notices_.front());
      notices_.pop_front();
    }
    switch (n.kind) {
      case Notice::Log:
        // After End, log lines are no longer shown.
        if (!ended_) Output("console", n.text + "\n");
        break;
      case Notice::Output: {
        // The console's bytes as they came, in one event up to the next notice of another kind.
        std::string text = n.text;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Consecutive output notices are merged into one event until the text reaches 8192
          // bytes. For example, 5000-byte chunks: the first two merge to 10000, and the third
          // starts the next event.
          while (!notices_.empty() && notices_.front().kind == Notice::Output && text.size() < 8192) {
            text += notices_.front().text;
            notices_.pop_front();
          }
        }
        Output("stdout", text);
        break;
      }
      case Notice::Prompt:
        Output("console", n.text);
        break;
      case Notice::Stop:
        OnStop(n.a, n.b);
        break;
      case Notice::Fault:
        faultText_ = n.text;
        faultAddress_ = n.a;
        // During a run, StopRun makes the session stop; OnStop then sees faultAddress_ and reports
        // the fault.
        if (run_ != Run::None && session_) session_->StopRun();  // the stop that follows is the fault's
        if (run_ == Run::None) {
          // A fault while nothing ran for the client (a transfer's status read): told only.
          Output("console", "Program fault on the virtual module: " + n.text + "\n");
        }
        break;
      case Notice::Ended:
        // An end is acted on only while a run is active and the session has not already ended.
        if (run_ != Run::None && !ended_) {
          if (session_) session_->StopRun();
          End(kExitOk);
        }
        break;
    }
    // Disconnect or the end of input stops the draining at once.
    if (finished_) return;
  }
  WatchTheLine();
}

// A session whose line is gone, or whose running module has fallen silent,
// ends: told, never a hang.
void Server::WatchTheLine() {
  if (!session_ || ended_) return;
  if (session_->PortLost()) {
    End(kExitLinkLost, "the link to the module was lost");
    return;
  }
  // Silence counts only while a run is active and the engine is not idle: more than 5000 ms since
  // LastQueryTime ends the session.
  if (run_ != Run::None && session_->State() != EngineState::IDLE &&
      clock_.NowMs() - session_->LastQueryTime() > kSilenceLimitMs)
    End(kExitLinkLost, "the module fell silent");
}

// ---- console input --------------------------------------------------------------------------

bool Server::ShowNumberEntry(volmar::debugger::NumberEntry kind, long& consoleValue, double& consoleFloat,
                             const volmar::debugger::StopPredicate& stopped) {
  {
    // Runs on the session's side. The prompt is shown only when no typed line is already waiting.
    // The loop waits in 20 ms slices and checks stopped each time, so a stop returns false instead
    // of blocking forever; the lines come from Evaluate's repl branch.
    std::lock_guard<std::mutex> lock(mutex_);
    if (input_.empty())
      notices_.push_back({Notice::Prompt,
                          kind == volmar::debugger::NumberEntry::Float ? "The program asks for a number (a float): "
                          : kind == volmar::debugger::NumberEntry::Hex ? "The program asks for a number (hexadecimal): "
                                                                       : "The program asks for a number: ",
                          -1, -1});
  }
  const std::uint64_t one = 1;
  (void)::write(wakeFd_, &one, sizeof one);
  std::unique_lock<std::mutex> lock(mutex_);
  while (input_.empty()) {
    if (stopped()) return false;
    inputCame_.wait_for(lock, std::chrono::milliseconds(20));
  }
  // The lock is released before the line is parsed into the console value.
  const std::string line = input_.front();
  input_.pop_front();
  lock.unlock();
  volmar::debugger::ApplyNumberEntry(kind, line, consoleValue, consoleFloat);
  return true;
}

// Like ShowNumberEntry, but it gives up when the session is gone or in STOP, without a result. An
// empty line stands for the Enter key, '\r'. The character is kept in charValue_ for
// EndCharacterEntry.
void Server::BeginCharacterEntry() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (input_.empty()) notices_.push_back({Notice::Prompt, "The program asks for a character: ", -1, -1});
  }
  const std::uint64_t one = 1;
  (void)::write(wakeFd_, &one, sizeof one);
  std::unique_lock<std::mutex> lock(mutex_);
  while (input_.empty()) {
    if (session_ == nullptr || session_->State() == EngineState::STOP) return;
    inputCame_.wait_for(lock, std::chrono::milliseconds(20));
  }
  const std::string line = input_.front();
  input_.pop_front();
  charValue_ = line.empty() ? '\r' : static_cast<unsigned char>(line[0]);
  lock.unlock();
  session_->EntryKeyPressed();
}

// Returns -1 when the run was stopped, otherwise the character BeginCharacterEntry stored.
int Server::EndCharacterEntry(const volmar::debugger::StopPredicate& stopped) {
  if (stopped()) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  return charValue_;
}

// ---- the session's course ---------------------------------------------------------------

DebugSession& Server::Session() {
  // Throws until Launch has finished, even when a session object exists during its setup.
  if (!session_ || !launched_) throw RequestError("no program is launched");
  return *session_;
}

void Server::RequireStopped() {
  Session();
  if (ended_) throw RequestError("the program has ended");
  if (!stopped_) throw RequestError("the program is running: pause it first");
}

// Polls done every millisecond on clock_. It gives up once limitMs has passed or the port is lost;
// for example, a limit of 5000 fails at the first check at or after now+5000.
bool Server::WaitFor(const std::function<bool()>& done, int limitMs) {
  const std::int64_t end = clock_.NowMs() + limitMs;
  while (!done()) {
    if (clock_.NowMs() >= end || (session_ && session_->PortLost())) return false;
    clock_.SleepMs(1);
  }
  return true;
}

// Reset, connect, download and verify, as volrun does.
void Server::ConnectAndDownload() {
  DebugSession& s = *session_;
  // The order matters: reset, start the link, wait up to 5 s for IDLE, download, wait for the
  // transfer's outcome, then wait for IDLE again after the verify.
  s.Reset();
  if (!s.LinkRunning()) s.StartLink();
  if (!WaitFor([&] { return s.State() == EngineState::IDLE; }, kAnswerLimitMs))
    throw RequestError("no module answered within 5 s of the reset");
  if (!s.DownloadCurrentAsm()) throw RequestError("the program could not be downloaded (see the debug console)");
  // The transfer counts as decided when it stops Running or the module has been silent over 5 s;
  // either way the outcome must be Succeeded.
  const bool decided = WaitFor(
      [&] {
        return s.LastTransfer() != TransferOutcome::Running || clock_.NowMs() - s.LastQueryTime() > kSilenceLimitMs;
      },
      kTransferLimitMs);
  if (!decided || s.LastTransfer() != TransferOutcome::Succeeded)
    throw RequestError("the download or its verify failed (see the debug console)");
  if (!WaitFor([&] { return s.State() == EngineState::IDLE; }, volmar::debugger::kStatusRetryMs + kAnswerLimitMs))
    throw RequestError("the module did not come back after the verify");
  // A freshly downloaded program counts as stopped, not ended, with no fault.
  ended_ = false;
  faultAddress_ = -1;
  stopped_ = true;
}

// Launch and configurationDone may arrive in either order; whichever comes second queues the first
// run, once, after its response.
void Server::MaybeStart(Call& call) {
  if (!launched_ || !configured_ || started_) return;
  started_ = true;
  call.after.push_back([this] { Start(stopOnEntry_ ? Run::Entry : Run::Continue); });
}

void Server::Start(Run run) {
  if (!session_ || ended_) return;
  // Pumps first, so notices left from before are not read as this run's stop.
  Pump();  // what the session told before this command is not its answer
  DebugSession& s = *session_;
  run_ = run;
  stopped_ = false;
  faultAddress_ = -1;
  // Continue runs monitored, Step and Entry step once, Pass and StepOut pass over calls. Pause,
  // Back and None start nothing here, because Pause and GoBack act on the session themselves.
  switch (run) {
    case Run::Continue:
      s.MonitorSilent();
      break;
    case Run::Step:
    case Run::Entry:
      s.Step();
      break;
    case Run::Pass:
    case Run::StepOut:
      s.Pass();
      break;
    default:
      break;
  }
}

const volmar::MapLine* Server::LineOfPc(int pc) const { return hasMap_ && pc >= 0 ? map_.LineAt(pc) : nullptr; }

void Server::OnStop(int lineIndex, int pc) {
  // Stops while no client run is active belong to the session's own connection and transfer work,
  // so they are ignored.
  if (run_ == Run::None || ended_) return;  // a stop of the session's own (connection, transfer)
  const Run run = run_;
  // A pending fault wins over every other reading of the stop. It becomes an exception stop when
  // faultStops_ is set; otherwise the session ends with the fault's exit code.
  if (faultAddress_ >= 0) {
    run_ = Run::None;
    stopped_ = true;
    ++stops_;
    if (faultStops_) {
      StopEvent("exception", faultText_);
    } else {
      End(kExitProgramFault, "the program stopped on a fault: " + faultText_);
    }
    return;
  }
  const volmar::MapLine* line = LineOfPc(pc);
  // The step-out repeats Pass while the stop is still in the procedure it started in. With
  // stepOutFrom_ at -1, the first stop ends it.
  if (run == Run::StepOut && stepOutFrom_ >= 0) {
    const volmar::MapProcedure* p = hasMap_ ? map_.ProcedureAt(pc) : nullptr;
    if (p != nullptr && p->start == stepOutFrom_) {
      session_->Pass();  // still inside: pass on
      return;
    }
  }
  // Entry keeps stepping while the stop has no mapped line or lies outside map file 0, for at most
  // kEntryStepLimit stops, and then reports entry wherever it is.
  if (run == Run::Entry && ++entrySteps_ < kEntryStepLimit && (line == nullptr || line->file != 0)) {
    session_->Step();  // the library's start-up code: on to the program's own
    return;
  }
  run_ = Run::None;
  stopped_ = true;
  ++stops_;
  const std::vector<int> breaks = session_->BreakLines();
  // lineIndex and the break entries are both indexes into the line map's lines, as
  // ApplyBreakPoints sends them.
  const bool atBreak = std::find(breaks.begin(), breaks.end(), lineIndex) != breaks.end();
  // A Continue that stops on a break line reports breakpoint, and one that stopped elsewhere
  // reports pause. A Back step on a break line still reports step, while BackToStop on one reports
  // breakpoint.
  StopEvent(run == Run::Entry                                 ? "entry"
            : run == Run::Pause                               ? "pause"
            : atBreak && run != Run::Back                     ? "breakpoint"
            : run == Run::Continue                            ? "pause"
                                                              : "step");
}

void Server::StopEvent(const std::string& reason, const std::string& description) {
  json body{{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
  if (!description.empty()) {
    body["description"] = description;
    // The description goes in both fields.
    body["text"] = description;
  }
  SendEvent("stopped", body);
}

// Happens only once; a later call is ignored. exited is sent before terminated.
void Server::End(int status, const std::string& why) {
  if (ended_) return;
  ended_ = true;
  run_ = Run::None;
  stopped_ = false;
  if (!why.empty()) Output("console", "kestrel-dap: " + why + "\n");
  SendEvent("exited", json{{"exitCode", status}});
  SendEvent("terminated");
}

void Server::CloseSession() {
  if (!session_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pending console lines are dropped so none carries into a later session.
    input_.clear();
  }
  session_->Close();
  session_->RemoveListener(*this);
  // The session goes before the virtual module, because it was built with a pointer to that port.
  session_.reset();
  virtualModule_.reset();
}

// ---- requests ----------------------------------------------------------------------------

json Server::Initialize(Call& call) {
  // A second initialize is refused. The initialized event follows the response through after.
  if (initialized_) throw RequestError("initialize was already received");
  initialized_ = true;
  call.after.push_back([this] { SendEvent("initialized"); });
  return json{
      {"supportsConfigurationDoneRequest", true},
      {"supportsSetVariable", true},
      {"supportsEvaluateForHovers", true},
      {"supportsRestartRequest", true},
      {"supportsTerminateRequest", true},
      {"supportTerminateDebuggee", true},
      {"supportsStepBack", true},
      {"supportsSteppingGranularity", false},
      {"supportsConditionalBreakpoints", false},
      {"supportsFunctionBreakpoints", false},
      {"supportsExceptionInfoRequest", false},
      {"exceptionBreakpointFilters",
       json::array({json{{"filter", "fault"}, {"label", "Program faults"}, {"default", true},
                         {"description", "Stop where the program faults on the virtual module (a division by zero, "
                                         "a bad token...)"}}})},
  };
}

// Arguments are checked before anything is created. A relative program path is resolved against
// cwd and normalised; a missing file is refused.
json Server::Launch(Call& call) {
  if (launched_) throw RequestError("a program is launched already");
  const json& args = call.args;
  std::string program = StringArg(args, "program", true);
  const std::string cwd = StringArg(args, "cwd");
  const std::string module = StringArg(args, "module");
  const std::string profile = StringArg(args, "profile");
  const int speed = IntArg(args, "speed", 0);
  const int format = IntArg(args, "registerFormat", -1);
  stopOnEntry_ = BoolArg(args, "stopOnEntry", false);
  if (profile != "" && profile != "full" && profile != "console")
    throw RequestError("\"profile\" is \"full\" or \"console\"");
  if (speed != 0 && speed != 9600 && speed != 19200) throw RequestError("\"speed\" is 9600 or 19200");
  if (format < -1 || format > 5) throw RequestError("\"registerFormat\" is 0 to 5");
  if (program.empty()) throw RequestError("\"program\" is empty");
  fs::path path(program);
  if (path.is_relative() && !cwd.empty()) path = fs::path(cwd) / path;
  std::error_code error;
  path = fs::absolute(path, error).lexically_normal();
  if (!fs::is_regular_file(path, error)) throw RequestError("no such program: " + path.string());
  const std::string extension = Lower(path.extension().string());
  // A .bas source is compiled with the current directory switched to its folder and set back
  // after. Its token file is then expected beside it as baseName plus ".tkn".
  if (extension == ".bas") {
    // Compiled here, in the program's folder (its outputs land beside it).
    NoReport report;
    kestrel::CompileOptions o;
    o.primaryPath = path.filename().string();
    o.profile = profile == "console" ? kestrel::Profile::Console : kestrel::Profile::Full;
    const fs::path before = fs::current_path(error);
    fs::current_path(path.parent_path(), error);
    const kestrel::CompileResult result = kestrel::CompileRun(o, report);
    fs::current_path(before, error);
    if (result.failed) {
      const std::string errors = ErrorLines(result, path.parent_path());
      Output("console", errors);
      throw RequestError(path.filename().string() + " did not compile:\n" + errors);
    }
    tokenPath_ = (path.parent_path() / (result.files.baseName + ".tkn")).string();
  } else if (extension == ".tkn") {
    tokenPath_ = path.string();
  } else {
    throw RequestError("\"program\" is a .bas source or a .tkn token file: " + path.string());
  }
  std::string why;
  // Without a line map the session still runs, but breakpoints stay unverified and frames have no
  // source.
  hasMap_ = volmar::ReadLineMap(volmar::LineMapOf(tokenPath_), map_, why);
  mapFolder_ = fs::path(tokenPath_).parent_path().string();
  if (!hasMap_)
    Output("console", "kestrel-dap: no line map beside " + tokenPath_ + " (" + why +
                          "): break points and source lines are not available\n");

  // The session, on the virtual module in this process or a serial device.
  const bool virtualModule = module.empty() || module == "virtual";
  if (virtualModule) virtualModule_ = std::make_unique<volmar::host::VirtualModulePort>();
  session_ = std::make_unique<DebugSession>(*this, clock_, virtualModule_.get());
  session_->AddListener(*this);
  DebuggerSettings settings;
  const volmar::LineSpeed line = speed == 9600    ? volmar::LineSpeed::Baud9600
                                 : speed == 19200 ? volmar::LineSpeed::Baud19200
                                                  : volmar::LineSpeed::Unset;
  // comSpeed is 0 when no speed is given, otherwise one more than the speed's number.
  // registerFormat 2 gives volmarRegFormat 3, and -1 gives 0.
  settings.comSpeed = line == volmar::LineSpeed::Unset ? 0 : volmar::NumberOf(line) + 1;
  settings.volmarRegFormat = format < 0 ? 0 : format + 1;
  session_->SetSpeedIndex(volmar::OrDefault(line));
  session_->SetRegisterFormat(format < 0 ? volmar::kDefaultRegisterFormat : volmar::RegisterFormatOf(format));
  // A token file with no bytes is refused like one that cannot be loaded.
  if (!session_->LoadProgram(tokenPath_, settings) || session_->Program()->Tokens().byteCount == 0) {
    // Each failure after the session is made closes it before throwing, so launched_ stays false
    // and a later launch starts afresh.
    CloseSession();
    throw RequestError("the token file cannot be loaded: " + tokenPath_);
  }
  session_->SetPortChoice(PortChoice{virtualModule, virtualModule ? std::string() : module});
  std::string openError;
  if (!session_->Open(openError)) {
    CloseSession();
    throw RequestError("the module's port cannot be opened: " + openError);
  }
  try {
    ConnectAndDownload();
  } catch (const RequestError&) {
    CloseSession();
    throw;
  }
  launched_ = true;
  // Sends any breakpoints the client set before launch.
  ApplyBreakPoints();
  MaybeStart(call);
  return json::object();
}

json Server::ConfigurationDone(Call& call) {
  configured_ = true;
  MaybeStart(call);
  return json::object();
}

// The client's break points of one source replace those it set before.
// A line without code moves to the next line of that file with code (the
// answer says where); past the file's last code line it stays unverified.
json Server::SetBreakpoints(Call& call) {
  // Accepts a "breakpoints" array of objects with a line, or the older "lines" array of numbers;
  // with neither, the source's breakpoints are cleared.
  const json& source = Member(call.args, "source");
  if (!source.is_object()) throw RequestError("the argument \"source\" is missing");
  std::vector<int> lines;
  const json& requested = Member(call.args, "breakpoints");
  if (requested.is_array()) {
    for (const json& b : requested) {
      if (!b.is_object() || !Member(b, "line").is_number_integer()) throw RequestError("a break point without a line");
      lines.push_back(Member(b, "line").get<int>());
    }
  } else if (Member(call.args, "lines").is_array()) {
    for (const json& l : Member(call.args, "lines")) {
      if (!l.is_number_integer()) throw RequestError("a line that is not a number");
      lines.push_back(l.get<int>());
    }
  }
  const int file = MapFileOf(source);
  json answers = json::array();
  std::vector<int> indexes;
  int others = 0;  // break points of the other sources
  // Counted so that the module's total of kListEntries covers all sources together.
  for (const auto& [f, set] : breaks_)
    if (f != file) others += static_cast<int>(set.size());
  for (int line : lines) {
    json answer{{"verified", false}, {"line", line}};
    if (!hasMap_) {
      answer["message"] = "no line map: compile the program with this kit's compiler";
    } else if (file < 0) {
      answer["message"] = "this file is not part of the program";
    } else {
      int found = -1, at = line;
      int last = 0;
      for (const volmar::MapLine& l : map_.lines)
        if (l.file == file) last = std::max(last, l.line);
      for (; at <= last && found < 0; ++at)
        for (size_t n = 0; n < map_.lines.size(); ++n)
          if (map_.lines[n].file == file && map_.lines[n].line == at) {
            found = static_cast<int>(n);
            break;
          }
      --at;
      if (found < 0) {
        answer["message"] = "no code on this line or after it";
      } else if (std::find(indexes.begin(), indexes.end(), found) == indexes.end() &&
                 others + static_cast<int>(indexes.size()) >= volmar::debugger::kListEntries) {
        answer["message"] = "the module holds at most " + std::to_string(volmar::debugger::kListEntries) +
                            " break points";
      } else {
        if (std::find(indexes.begin(), indexes.end(), found) == indexes.end()) indexes.push_back(found);
        answer["verified"] = true;
        answer["line"] = at;
        if (at != line) answer["message"] = "moved to the next line with code";
        answer["source"] = source;
      }
    }
    // The id is the answer's position plus the file times 1000; for example, the third answer for
    // file 2 gets 2003.
    answer["id"] = static_cast<int>(answers.size()) + 1 + file * 1000;
    answers.push_back(answer);
  }
  // Only a known file is stored, and an empty list removes its entry.
  if (file >= 0) {
    if (indexes.empty())
      breaks_.erase(file);
    else
      breaks_[file] = indexes;
  }
  if (launched_) ApplyBreakPoints();
  return json{{"breakpoints", answers}};
}

void Server::ApplyBreakPoints() {
  if (!session_) return;
  std::vector<int> all;
  for (const auto& [file, set] : breaks_) all.insert(all.end(), set.begin(), set.end());
  // Files are sent in map order, and the list is cut to kListEntries.
  all.resize(std::min<size_t>(all.size(), volmar::debugger::kListEntries));
  session_->SetBreakEntries(all);
}

json Server::SetExceptionBreakpoints(Call& call) {
  const json& filters = Member(call.args, "filters");
  if (!filters.is_null() && !filters.is_array()) throw RequestError("\"filters\" is not an array");
  // Fault stops are on only while the latest filters include "fault"; absent filters turn them
  // off.
  faultStops_ = false;
  if (filters.is_array())
    for (const json& f : filters) faultStops_ = faultStops_ || f == "fault";
  return json::object();
}

json Server::Threads(Call&) {
  return json{{"threads", json::array({json{{"id", kThreadId}, {"name", "program"}}})}};
}

// Resolves a map file against the map's folder. If it does not exist there, the folder is searched
// case-insensitively, and the last matching entry wins. Returns empty for an unknown file.
std::string Server::SourcePath(int file) const {
  if (!hasMap_ || file < 0 || file >= static_cast<int>(map_.files.size())) return std::string();
  fs::path p(map_.files[static_cast<size_t>(file)]);
  if (p.is_relative()) p = fs::path(mapFolder_) / p;
  std::error_code error;
  // The compiler opens files case-insensitively: the name the disk has.
  if (!fs::exists(p, error) && fs::is_directory(p.parent_path(), error))
    for (const auto& entry : fs::directory_iterator(p.parent_path(), error))
      if (Lower(entry.path().filename().string()) == Lower(p.filename().string())) p = entry.path();
  return p.lexically_normal().string();
}

int Server::MapFileOf(const json& source) const {
  if (!hasMap_) return -1;
  const std::string path = Member(source, "path").is_string() ? Member(source, "path").get<std::string>() : "";
  const std::string name = Member(source, "name").is_string() ? Member(source, "name").get<std::string>() : "";
  const int byPath = path.empty() ? -1 : map_.FileIndex(path, mapFolder_);
  // The path is tried first, and the name only when the path is empty or finds nothing.
  return byPath >= 0 || name.empty() ? byPath : map_.FileIndex(name, mapFolder_);
}

// The current statement, and as its name the procedure it lies in.  The
// module's stacks are not walked: the call chain is not shown.
json Server::StackTrace(Call&) {
  RequireStopped();
  // A program stopped on a fault is shown at the fault's address rather than the current PC.
  const int pc = faultAddress_ >= 0 ? faultAddress_ : Session().PC();
  json frame{{"id", 1}, {"column", 1}, {"line", 0}};
  const volmar::MapProcedure* p = hasMap_ && pc >= 0 ? map_.ProcedureAt(pc) : nullptr;
  char address[16];
  // Four hex digits of the low 16 bits; for example, pc 419 gives "01A3", so the frame reads "? at
  // 01A3" outside any mapped procedure.
  std::snprintf(address, sizeof address, "%4.4X", static_cast<unsigned>(pc) & 0xFFFFu);
  frame["name"] = (p != nullptr ? p->name : std::string("?")) + " at " + address;
  frame["instructionPointerReference"] = address;
  if (const volmar::MapLine* line = LineOfPc(pc)) {
    const std::string path = SourcePath(line->file);
    frame["source"] = json{{"name", fs::path(path).filename().string()}, {"path", path}};
    frame["line"] = line->line;
  }
  return json{{"stackFrames", json::array({frame})}, {"totalFrames", 1}};
}

// Packs the stop count's low 15 bits above bit 16, the index in bits 4 to 15, and the kind in the
// low 4 bits. For example, stops_ 3, kArray and index 5 give 196608+80+3 = 196691.
int Server::Reference(int kind, int index) const { return ((stops_ & 0x7FFF) << 16) | (index << 4) | kind; }

bool Server::Resolve(int reference, int& kind, int& index) const {
  kind = reference & 0xF;
  index = (reference >> 4) & 0xFFF;
  // Each stop increments stops_, so a reference made at an earlier stop is refused. Any reference
  // is refused while the program runs.
  return stopped_ && (reference >> 16) == (stops_ & 0x7FFF) && kind >= kLocals && kind <= kArray;
}

json Server::Scopes(Call& call) {
  RequireStopped();
  // Only frame 1 exists.
  if (IntArg(call.args, "frameId", 1) != 1) throw RequestError("no such frame");
  json scopes = json::array();
  const volmar::MapProcedure* p = hasMap_ ? map_.ProcedureAt(Session().PC()) : nullptr;
  // The Locals scope appears only when the PC lies inside a mapped procedure.
  if (p != nullptr)
    scopes.push_back(json{{"name", "Locals"},
                          {"presentationHint", "locals"},
                          {"variablesReference", Reference(kLocals)},
                          {"namedVariables", p->parameters.size() + p->locals.size()},
                          {"expensive", false}});
  scopes.push_back(json{{"name", "Globals"},
                        {"variablesReference", Reference(kGlobals)},
                        {"namedVariables", map_.globals.size()},
                        {"expensive", false}});
  return json{{"scopes", scopes}};
}

// A value read from the module's RAM, as the value dialog reads it (the
// engine's Examine), in the register format's layout; nothing when the
// read did not come back.
std::optional<std::string> Server::ReadValue(const volmar::MapVariable& v, int element) {
  DebugSession& s = Session();
  // An element's location is the base plus the element index times its size; for example, a WORD
  // at 20, element 3, is read at 26. Locations outside 0 to 247, or reads while the engine is not
  // idle, give nothing.
  const int location = v.location + element * BytesOf(v.type);
  if (location < 0 || location > 247 || s.State() != EngineState::IDLE) return std::nullopt;
  int before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The update count taken before Examine means only an answer that arrives after it is
    // accepted.
    before = valueUpdates_;
  }
  s.SetValueSize(SizeOf(v.type));
  if (!s.Examine(location)) return std::nullopt;
  const bool read = WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return valueUpdates_ > before && s.State() == EngineState::IDLE;
      },
      kValueLimitMs);
  if (!read) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  return lastValue_.newValue;
}

// Names match case-insensitively, and the first match is returned.
const volmar::MapVariable* Server::Global(const std::string& name) const {
  for (const volmar::MapVariable& g : map_.globals)
    if (Lower(g.name) == Lower(name)) return &g;
  return nullptr;
}

json Server::VariableJson(const volmar::MapVariable& v, bool readable) {
  json out{{"name", v.name}, {"type", v.type}, {"variablesReference", 0}};
  // Parameters and locals live in frame slots, so only the slot is shown.
  if (!readable) {
    out["value"] = "(frame slot " + std::to_string(v.location) + ": not readable over the link)";
  } else if (v.elements > 1) {
    // The array's index is its position in map_.globals, found by pointer difference, so v must be
    // an element of that vector.
    const int index = static_cast<int>(&v - map_.globals.data());
    out["value"] = v.type + "[" + std::to_string(v.elements) + "]";
    out["variablesReference"] = Reference(kArray, index);
    out["indexedVariables"] = std::min(v.elements, kMaxArrayShown);
  } else {
    const std::optional<std::string> value = ReadValue(v);
    out["value"] = value ? *value : "(not read)";
  }
  return out;
}

json Server::Variables(Call& call) {
  // Only a launch is required here. Resolve refuses a reference while the program runs, so a
  // running program's variables are refused as stale.
  Session();
  int kind = 0, index = 0;
  if (!Resolve(IntArg(call.args, "variablesReference", 0), kind, index))
    throw RequestError("the variables reference is stale: the program has run on since");
  json vars = json::array();
  if (kind == kLocals) {
    if (const volmar::MapProcedure* p = map_.ProcedureAt(Session().PC())) {
      for (const volmar::MapVariable& v : p->parameters) vars.push_back(VariableJson(v, false));
      for (const volmar::MapVariable& v : p->locals) vars.push_back(VariableJson(v, false));
    }
  } else if (kind == kGlobals) {
    // Each scalar global costs one read, of up to kValueLimitMs each.
    for (const volmar::MapVariable& v : map_.globals) vars.push_back(VariableJson(v, true));
  } else if (kind == kArray && index < static_cast<int>(map_.globals.size())) {
    const volmar::MapVariable& v = map_.globals[static_cast<size_t>(index)];
    for (int e = 0; e < std::min(v.elements, kMaxArrayShown); ++e) {
      const std::optional<std::string> value = ReadValue(v, e);
      vars.push_back(json{{"name", "[" + std::to_string(e) + "]"},
                          {"value", value ? *value : "(not read)"},
                          {"type", v.type},
                          {"variablesReference", 0}});
    }
  }
  return json{{"variables", vars}};
}

json Server::SetVariable(Call& call) {
  RequireStopped();
  const std::string name = StringArg(call.args, "name", true);
  const std::string text = StringArg(call.args, "value", true);
  int kind = 0, index = 0;
  if (!Resolve(IntArg(call.args, "variablesReference", 0), kind, index))
    throw RequestError("the variables reference is stale: the program has run on since");
  if (kind != kGlobals) throw RequestError("only global variables can be set: locals live on the module's stack");
  const volmar::MapVariable* v = Global(name);
  if (v == nullptr) throw RequestError("no global named " + name);
  if (v->elements > 1) throw RequestError(name + " is an array: set its elements in the module's memory instead");
  char* end = nullptr;
  // The whole text must parse as a number: "1e2" gives 100, while "12x" and "" are refused.
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') throw RequestError("not a number: " + text);
  DebugSession& s = Session();
  if (v->location > 127) throw RequestError(name + " lies where values cannot be changed (location 128 and above)");
  // A fresh read must succeed before the change. The Change call that follows takes no location of
  // its own.
  if (!ReadValue(*v)) throw RequestError("the module did not answer");
  // A FLOAT gets the parsed double; other types get it truncated to a whole number, so 3.7 becomes
  // 3.
  if (SizeOf(v->type) == ValueSize::Float)
    s.SetNewFloatValue(number);
  else
    s.SetNewValue(static_cast<long>(number));
  if (!s.Change() || !WaitFor([&] { return s.State() == EngineState::IDLE; }, kValueLimitMs))
    throw RequestError("the module did not take the value");
  const std::optional<std::string> value = ReadValue(*v);
  // If the re-read fails, the text the client sent is echoed back.
  return json{{"value", value ? *value : text}, {"type", v->type}, {"variablesReference", 0}};
}

// hover and watch: a variable's value; repl: a line for the program's
// console input.
json Server::Evaluate(Call& call) {
  const std::string expression = StringArg(call.args, "expression", true);
  const std::string context = StringArg(call.args, "context");
  // repl lines become console input for ShowNumberEntry and BeginCharacterEntry. They are accepted
  // while the program runs, and the waiting entry is woken.
  if (context == "repl") {
    Session();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      input_.push_back(expression);
    }
    inputCame_.notify_all();
    return json{{"result", ""}, {"variablesReference", 0}};
  }
  RequireStopped();
  std::string name = expression;
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.erase(0, 1);
  // Globals are tried before the current procedure's parameters and locals; locals give only their
  // slot text.
  if (const volmar::MapVariable* v = Global(name)) {
    const json var = VariableJson(*v, true);
    return json{{"result", var["value"]}, {"type", v->type}, {"variablesReference", var["variablesReference"]}};
  }
  if (const volmar::MapProcedure* p = map_.ProcedureAt(Session().PC()))
    for (const auto* list : {&p->parameters, &p->locals})
      for (const volmar::MapVariable& v : *list)
        if (Lower(v.name) == Lower(name)) return json{{"result", VariableJson(v, false)["value"]}, {"variablesReference", 0}};
  throw RequestError("no variable named " + name);
}

json Server::Continue(Call& call) {
  RequireStopped();
  // At a fault, the session ends after the response instead of running on.
  if (faultAddress_ >= 0) {  // the program cannot go on past its fault
    call.after.push_back([this] { End(kExitProgramFault, "the program stopped on a fault: " + faultText_); });
    return json{{"allThreadsContinued", true}};
  }
  call.after.push_back([this] { Start(Run::Continue); });
  return json{{"allThreadsContinued", true}};
}

// A program stopped on its fault cannot go on: a step leaves it there,
// told as the same stop again (Continue ends the session).  Stepping the
// module on would never come to a line's start.
void Server::StayAtFault(Call& call) {
  // stops_ is incremented so references from before the repeated stop turn stale, as they do at a
  // real stop.
  call.after.push_back([this] {
    ++stops_;
    StopEvent("exception", faultText_);
  });
}

json Server::Next(Call& call) {
  RequireStopped();
  if (faultAddress_ >= 0) {
    StayAtFault(call);
    return json::object();
  }
  // Next passes over calls; StepIn below steps into them.
  call.after.push_back([this] { Start(Run::Pass); });
  return json::object();
}

json Server::StepIn(Call& call) {
  RequireStopped();
  if (faultAddress_ >= 0) {
    StayAtFault(call);
    return json::object();
  }
  call.after.push_back([this] { Start(Run::Step); });
  return json::object();
}

json Server::StepOut(Call& call) {
  RequireStopped();
  if (faultAddress_ >= 0) {
    StayAtFault(call);
    return json::object();
  }
  const volmar::MapProcedure* p = hasMap_ ? map_.ProcedureAt(Session().PC()) : nullptr;
  // The procedure's start is recorded so OnStop can tell when the run has left it.
  stepOutFrom_ = p != nullptr ? p->start : -1;
  call.after.push_back([this] { Start(Run::StepOut); });
  return json::object();
}

json Server::Pause(Call& call) {
  DebugSession& s = Session();
  if (ended_) throw RequestError("the program has ended");
  // Pausing a program that is already stopped is answered as a success and does nothing.
  if (stopped_) return json::object();  // stopped already: nothing to do
  call.after.push_back([this, &s] {
    // Setting run_ to Pause makes OnStop report the coming stop as a pause.
    run_ = Run::Pause;
    s.StopRun();
  });
  return json::object();
}

// Back in the run (the virtual module in this process records it): the
// module is taken back now, the stop follows the response.  At the start
// of the history the program stays where it is, and the stop says so.
json Server::GoBack(Call& call, bool toStop) {
  RequireStopped();
  DebugSession& s = Session();
  const volmar::debugger::HistoryInfo info = s.History();
  if (!info.available) throw RequestError("cannot go back: " + info.why);
  // RunBack goes back to a stop and StepBack back one step. When neither can move, a step stop is
  // sent after the response without touching the module.
  const bool moved = toStop ? s.RunBack() : s.StepBack();
  if (!moved) {
    call.after.push_back([this] {
      ++stops_;
      StopEvent("step", "the start of the history: nothing earlier is kept");
    });
    return json::object();
  }
  faultAddress_ = -1;  // the past: before any fault
  stopped_ = false;
  // The move has been made already; OnStop reports it under this run kind.
  run_ = toStop ? Run::BackToStop : Run::Back;
  return json::object();
}

json Server::StepBack(Call& call) { return GoBack(call, false); }
json Server::ReverseContinue(Call& call) { return GoBack(call, true); }

json Server::Restart(Call& call) {
  Session();
  // run_ is set to None first, so OnStop ignores stops during the reconnect. A failed
  // ConnectAndDownload throws and fails the request.
  run_ = Run::None;
  ConnectAndDownload();
  ApplyBreakPoints();
  // Entry stepping starts its count again.
  entrySteps_ = 0;
  call.after.push_back([this] { Start(stopOnEntry_ ? Run::Entry : Run::Continue); });
  return json::object();
}

json Server::Disconnect(Call& call) {
  call.after.push_back([this] {
    CloseSession();
    // finished_ ends Receive's loop and Pump's draining.
    finished_ = true;
  });
  return json::object();
}

json Server::Terminate(Call& call) {
  call.after.push_back([this] {
    CloseSession();
    // Sends terminated only when End has not already done so; no exited event is sent here.
    if (!ended_) {
      ended_ = true;
      SendEvent("terminated");
    }
  });
  return json::object();
}

}  // namespace kit::dap
