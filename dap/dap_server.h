// kestrel-dap's server: the Debug Adapter Protocol over a debug session.
// Bytes come in through Receive (framed as the language server's, by the
// shared framing), responses and events go out to the stream the server
// was made with, all on the caller's thread.  The session's own thread
// (the link thread) only queues what it tells; Pump turns the queue into
// events, so that a request's response always goes out before the events
// it causes.  A program loop polls standard input and WakeFd() and calls
// Pump whenever either wakes it (and at least every 100 ms).
//
// A launch compiles a .bas (or takes a .tkn with its line map), opens the
// virtual module in this process (or a serial device), resets, downloads
// and verifies; the program runs once both the launch and the client's
// configurationDone have come.  Break points go from source lines to code
// addresses through the line map; a run that should stop at them steps
// the module (Monitor), so that pause works too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "debug_session.h"
#include "line_map.h"
#include "message_reader.h"
#include "session_listener.h"

namespace volmar::host {
class VirtualModulePort;
}

namespace kit::dap {

using json = nlohmann::json;
using volmar::debugger::EngineState;

struct ServerOptions {
  std::ostream* log = nullptr;  // one line per message and per event, when set
};

// The exit statuses a run ends with, as volrun's.
enum ExitStatus : int {
  kExitOk = 0,
  kExitTransferFailed = 1,
  kExitNoModule = 3,
  kExitLinkLost = 4,
  kExitProgramFault = 5,
};

class Server final : public volmar::debugger::SessionListener, public volmar::debugger::SessionPrompts {
 public:
  explicit Server(std::ostream& out, ServerOptions options = {});
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The client's bytes.
  void Receive(std::string_view bytes);
  // The client's input ended: the session closes.
  void EndOfInput();
  // What the session told since the last call, as events; a module that
  // fell silent or a line that was lost ends the session.
  void Pump();
  // Readable while Pump has something to send (for poll).
  int WakeFd() const { return wakeFd_; }
  bool Finished() const { return finished_; }

  // ---- SessionListener (the link thread): queued for Pump -----------------------------
  void LogLine(const std::string& text) override;
  void ConsoleOutput(const std::string& text) override;
  void Stopped(int lineIndex, int pc) override;
  void ProgramFault(const std::string& fault, int address) override;
  void ProgramEnded() override;
  void ValueFieldsChanged(const volmar::debugger::ValueFields& fields) override;

  // ---- SessionPrompts (the link thread): answered from the debug console ---------------
  bool ShowNumberEntry(volmar::debugger::NumberEntry kind, long& consoleValue, double& consoleFloat,
                       const volmar::debugger::StopPredicate& stopped) override;
  void BeginCharacterEntry() override;
  int EndCharacterEntry(const volmar::debugger::StopPredicate& stopped) override;
  bool ConfirmNotConnected() override { return false; }
  bool ChooseTokenFile(std::string&) override { return false; }

 private:
  // A request's handling: its arguments, and work to do once its response
  // is out (a run to start, an event that must follow it).
  struct Call {
    const json& args;
    std::vector<std::function<void()>> after;
  };
  using Handler = json (Server::*)(Call&);
  static const std::map<std::string, Handler>& Handlers();

  // What the link thread told, for Pump.
  struct Notice {
    enum Kind { Log, Output, Stop, Fault, Ended, Prompt } kind;
    std::string text;
    int a = -1, b = -1;
  };
  // Why the session runs, for the stop that ends it.
  enum class Run {
    None,      // stopped, or not started
    Continue,  // until a break point (or pause, a fault, the end)
    Step,      // one source line (stepIn)
    Pass,      // over calls (next)
    StepOut,   // passes until the procedure is left
    Entry,     // steps to the primary file's first line (stopOnEntry)
    Pause,     // the monitor told to stop
    Back,      // a statement back (stepBack)
    BackToStop,  // back to the last break point or watched change (reverseContinue)
  };

  void Handle(const std::string& body);
  void Respond(const json& request, bool success, const json& body, const std::string& message = std::string());
  void SendEvent(const std::string& event, const json& body = json::object());
  void Send(json message);
  void Output(const std::string& category, const std::string& text);
  void Log(const std::string& text);
  void Queue(Notice notice);

  // Requests.
  json Initialize(Call& call);
  json Launch(Call& call);
  json ConfigurationDone(Call& call);
  json SetBreakpoints(Call& call);
  json SetExceptionBreakpoints(Call& call);
  json Threads(Call& call);
  json StackTrace(Call& call);
  json Scopes(Call& call);
  json Variables(Call& call);
  json SetVariable(Call& call);
  json Evaluate(Call& call);
  json Continue(Call& call);
  json Next(Call& call);
  json StepIn(Call& call);
  json StepOut(Call& call);
  json Pause(Call& call);
  json StepBack(Call& call);
  json ReverseContinue(Call& call);
  json GoBack(Call& call, bool toStop);
  json Restart(Call& call);
  json Disconnect(Call& call);
  json Terminate(Call& call);

  // The session's course.
  volmar::debugger::DebugSession& Session();  // throws when nothing is launched
  void RequireStopped();
  bool WaitFor(const std::function<bool()>& done, int limitMs);
  void ConnectAndDownload();
  void MaybeStart(Call& call);
  void Start(Run run);
  void StayAtFault(Call& call);
  void OnStop(int lineIndex, int pc);
  void StopEvent(const std::string& reason, const std::string& description = std::string());
  void End(int status, const std::string& why = std::string());
  void CloseSession();
  void WatchTheLine();

  // Source lines and values.
  std::string SourcePath(int file) const;
  int MapFileOf(const json& source) const;
  const volmar::MapLine* LineOfPc(int pc) const;
  void ApplyBreakPoints();
  std::optional<std::string> ReadValue(const volmar::MapVariable& v, int element = 0);
  const volmar::MapVariable* Global(const std::string& name) const;
  json VariableJson(const volmar::MapVariable& v, bool readable);
  int Reference(int kind, int index = 0) const;
  bool Resolve(int reference, int& kind, int& index) const;

  std::ostream& out_;
  ServerOptions options_;
  kit::framing::MessageReader reader_;
  int seq_ = 1;
  int wakeFd_ = -1;
  bool initialized_ = false, finished_ = false;

  // The launched program.
  volmar::debugger::SteadyClock clock_;
  std::unique_ptr<volmar::host::VirtualModulePort> virtualModule_;
  std::unique_ptr<volmar::debugger::DebugSession> session_;
  volmar::LineMap map_;
  std::string mapFolder_;
  bool hasMap_ = false;
  std::string tokenPath_;
  bool launched_ = false, configured_ = false, started_ = false, stopOnEntry_ = false;
  bool ended_ = false;
  bool faultStops_ = true;  // the "fault" exception filter

  // The run in course.
  Run run_ = Run::None;
  int stepOutFrom_ = -1;  // StepOut: the procedure's start, or -1
  int entrySteps_ = 0;
  int stops_ = 0;         // stops so far: variable references carry it
  bool stopped_ = false;  // the program is stopped (its values may be read)
  int faultAddress_ = -1; // the fault the last stop was for, or -1
  std::string faultText_;

  // Break points by source (file index of the map), as the client set them.
  std::map<int, std::vector<int>> breaks_;  // the LineTable indexes

  // The link thread's notices, and the console lines for the program.
  std::mutex mutex_;
  std::deque<Notice> notices_;
  std::deque<std::string> input_;     // lines typed in the debug console (repl)
  std::condition_variable inputCame_;
  volmar::debugger::ValueFields lastValue_;  // the value dialog's fields as the engine left them
  int valueUpdates_ = 0;
  int charValue_ = 0;
};

}  // namespace kit::dap
