// The Kestrel language server: the Language Server Protocol (3.17) over
// the language service.  Bytes come in through Receive, framed messages
// go out to the stream it was made with; time is handed in, so that a
// test can drive a whole session without a process or a clock.
//
// Open files are checked at once; a changed file is checked once it has
// rested for the debounce time.  A check runs for a primary file: an open
// file that no other open file's last check read.  Its diagnostics are
// published for every file the run read that is open or has diagnostics
// (and cleared for those that no longer have).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "language_service.h"
#include "message_reader.h"
#include "text_positions.h"

namespace kestrel::lsp {

using kit::framing::Frame;
using kit::framing::kMaxJsonDepth;
using kit::framing::MessageReader;
using kit::framing::NestsDeeperThan;

using Clock = std::chrono::steady_clock;

struct ServerOptions {
  std::chrono::milliseconds debounce{250};
  std::ostream* log = nullptr;  // one line per message handled and per check, when set
  // The compiler profile the checks use until the client's
  // initializationOptions name one ("full" or "console").
  kestrel::Profile profile = kestrel::Profile::Full;
};

// JSON-RPC and protocol error codes.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
};

// The protocol's CompletionItemKind values that the server sends.
enum class CompletionItemKind : int {
  Text = 1,
  Function = 3,
  Field = 5,
  Variable = 6,
  Keyword = 14,
  Reference = 18,
  Constant = 21,
  Struct = 22,
  Operator = 24,
  TypeParameter = 25,
};

// The protocol's SymbolKind values that the server sends.
enum class SymbolKind : int {
  Field = 8,
  Function = 12,
  Variable = 13,
  Constant = 14,
  Struct = 23,
  TypeParameter = 26,
};

class Server {
 public:
  explicit Server(std::ostream& out, ServerOptions options = {});

  // Input bytes as they arrive; every whole message among them is handled.
  void Receive(std::string_view bytes, Clock::time_point now);
  // The input has ended (the client is gone unless it sent exit).
  void EndOfInput();
  // Runs the checks that are due at `now`.
  void Advance(Clock::time_point now);
  // When the next check is due (nullopt: none is waiting).
  std::optional<Clock::time_point> NextWakeUp() const;

  bool Finished() const { return finished_; }
  // 0 after shutdown and exit; 1 after exit without shutdown or when the
  // input ended first.
  int ExitStatus() const { return exitStatus_; }

  language::LanguageService& Service() { return service_; }

 private:
  struct Document {
    std::string uri;  // as the client names it
    std::string text;
    int64_t version = 0;
  };

  // One message being handled: its params (an object or an array), its
  // body as it came, and when it came.
  struct Call {
    const nlohmann::json& params;
    const std::string& body;
    Clock::time_point now;
  };
  // The handlers of the methods, by name (see MethodTable).
  using RequestHandler = nlohmann::json (Server::*)(const Call& call);
  using NotificationHandler = void (Server::*)(const Call& call);
  struct Methods {
    std::map<std::string, RequestHandler, std::less<>> requests;
    std::map<std::string, NotificationHandler, std::less<>> notifications;
  };
  static const Methods& MethodTable();

  void Handle(const std::string& body, Clock::time_point now);
  // A message whose arrays and objects nest past kMaxJsonDepth: refused
  // unparsed, with its id when the top level names one.
  void RefuseTooDeep(const std::string& body);
  void Dispatch(const std::string& method, const nlohmann::json& params, const nlohmann::json* id,
                const std::string& body, Clock::time_point now);

  // The session.
  nlohmann::json Initialize(const Call& call);
  nlohmann::json Shutdown(const Call& call);

  // Text synchronisation.
  void DidOpen(const Call& call);
  void DidChange(const Call& call);
  void DidSave(const Call& call);
  void DidClose(const Call& call);

  // Requests about a place or a file.
  nlohmann::json Definition(const Call& call);
  nlohmann::json References(const Call& call);
  nlohmann::json Hover(const Call& call);
  nlohmann::json Completion(const Call& call);
  nlohmann::json DocumentSymbols(const Call& call);
  nlohmann::json FoldingRanges(const Call& call);

  // Checks and their diagnostics.
  void Schedule(const std::string& path, Clock::time_point due);
  void ScheduleReaders(const std::string& path, Clock::time_point due);
  void RunCheck(const std::string& root, Clock::time_point now);
  void Publish(const std::string& path, const std::vector<language::FileDiagnostic>& list);

  // Places.
  std::string PathOf(const nlohmann::json& params) const;
  language::Position PositionOf(const std::string& path, const nlohmann::json& params) const;
  std::string TextOf(const std::string& path) const;
  nlohmann::json RangeJson(const std::string& text, const language::Range& range) const;
  nlohmann::json LocationJson(const language::Location& location, std::map<std::string, std::string>& texts) const;
  std::string UriOf(const std::string& path) const;

  void Send(const nlohmann::json& message);
  void Respond(const nlohmann::json& id, nlohmann::json result);
  void RespondError(const nlohmann::json& id, int code, const std::string& message);
  void Notify(const std::string& method, nlohmann::json params);
  void Log(const std::string& line);

  std::ostream& out_;
  ServerOptions options_;
  MessageReader reader_;
  language::LanguageService service_;
  Encoding encoding_ = Encoding::Utf16;
  bool initialized_ = false;  // initialize answered
  bool shutdown_ = false;     // shutdown answered
  bool finished_ = false;
  int exitStatus_ = 1;
  std::map<std::string, Document> documents_;           // open files by path
  std::map<std::string, Clock::time_point> pending_;    // primaries to check, when
  std::map<std::string, std::string> publishedBy_;      // files with diagnostics shown -> the primary they came from
  std::map<std::string, std::set<std::string>> reads_;  // primary -> the files its last check read
};

}  // namespace kestrel::lsp
