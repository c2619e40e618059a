/*
 * Serves the Language Server Protocol over a LanguageService. Receive cuts frames from the input,
 * Handle checks each as JSON-RPC, and Dispatch routes it through MethodTable to a request handler,
 * whose result or exception becomes the response, or to a notification handler, which is never
 * answered. The text notifications keep documents_ and the service's unsaved texts in step and put
 * checks into pending_ with due times; the caller's loop asks NextWakeUp and calls Advance, which
 * runs the due ones through RunCheck. reads_ holds the files each primary's check read,
 * publishedBy_ the primary whose check last published a file's diagnostics.
 */
#include "lsp_server.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "kestrel/lexicon.h"

namespace kestrel::lsp {

using kestrel::DefinitionKind;
using language::CompletionKind;
using language::LanguageService;
using nlohmann::json;

namespace {

// A request refused with a JSON-RPC error; what() is the message sent.
struct RequestError : std::runtime_error {
  RequestError(int c, const std::string& message) : std::runtime_error(message), code(c) {}
  int code;
};

// A request whose parameters do not fit the method.
struct BadParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a json accessor's exception says, without the library's
// "[json.exception.type_error.302] " tag: with JSON_DIAGNOSTICS, the
// member's path and what was wrong with it.
std::string Described(const nlohmann::json::exception& e) {
  // Only a leading "[...] " tag is cut; a message not starting with "[" or without "] " is kept
  // whole.
  std::string_view what = e.what();
  if (!what.empty() && what.front() == '[')
    if (const size_t tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
  return std::string(what);
}

// A line or character number, object[key]: a whole number from 0 (a
// larger one than any text has is taken as the end).
int64_t Count(const json& object, const char* key) {
  // nlohmann keeps a non-negative parsed integer as unsigned, so that case is tested first; a
  // negative, fractional or non-number value is refused. Both paths cap at 1 << 30 (1073741824),
  // which keeps a later line + 1 and the int casts in range.
  const json& value = object.at(key);
  if (value.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), 1u << 30));
  if (!value.is_number_integer() || value.get<int64_t>() < 0) throw BadParams(std::string(key) + " is not a count");
  return std::min<int64_t>(value.get<int64_t>(), 1 << 30);
}

// A document's version: its "version" when that is a whole number, else 0.
int64_t VersionOf(const json& document, int64_t otherwise) {
  // A missing or non-integer version gives the fallback passed in: 0 when a document opens, its
  // previous version on a change.
  const auto version = document.find("version");
  return version != document.end() && version->is_number_integer() ? version->get<int64_t>() : otherwise;
}

// ASCII letters, digits and "_" only, and at least one of them.
bool Identifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

CompletionItemKind KindOf(const language::CompletionItem& item) {
  using K = CompletionItemKind;
  // Keywords and directives both show as keywords; an operation whose label is an identifier shows
  // as a function, one spelt with other characters as an operator; definition kinds not listed
  // show as text.
  if (item.kind != CompletionKind::Definition) return K::Keyword;
  switch (item.definitionKind) {
    case DefinitionKind::Function:
    case DefinitionKind::AsmFunction:
      return K::Function;
    case DefinitionKind::Operation:
      return Identifier(item.label) ? K::Function : K::Operator;
    case DefinitionKind::Variable:
    case DefinitionKind::Alias:
    case DefinitionKind::Parameter:
    case DefinitionKind::Local:
    case DefinitionKind::Allocation:
      return K::Variable;
    case DefinitionKind::Field:
      return K::Field;
    case DefinitionKind::Record:
      return K::Struct;
    case DefinitionKind::Define:
    case DefinitionKind::Sequence:
      return K::Constant;
    case DefinitionKind::Size:
    case DefinitionKind::Type:
      return K::TypeParameter;
    case DefinitionKind::Label:
      return K::Reference;
    default:
      return K::Text;
  }
}

// The outline's kind; the definition kinds not named, such as aliases, parameters, locals,
// allocations and labels, show as variables.
SymbolKind KindOf(DefinitionKind kind) {
  switch (kind) {
    case DefinitionKind::Function:
    case DefinitionKind::AsmFunction:
    case DefinitionKind::Operation:
      return SymbolKind::Function;
    case DefinitionKind::Record:
      return SymbolKind::Struct;
    case DefinitionKind::Field:
      return SymbolKind::Field;
    case DefinitionKind::Define:
    case DefinitionKind::Sequence:
      return SymbolKind::Constant;
    case DefinitionKind::Size:
    case DefinitionKind::Type:
      return SymbolKind::TypeParameter;
    default:
      return SymbolKind::Variable;
  }
}

bool Separates(char c) { return kestrel::EndsWord(c); }

}  // namespace

// Starts with the command line's profile; an initialize that names a valid one switches it.
Server::Server(std::ostream& out, ServerOptions options) : out_(out), options_(std::move(options)) {
  service_.SetProfile(options_.profile);
}

// ---- Messages ------------------------------------------------------------------

void Server::Receive(std::string_view bytes, Clock::time_point now) {
  // The bytes may hold part of a frame or several; the reader keeps what is left for the next
  // call. Frames are taken until none is whole or a handler ends the server, so nothing after exit
  // or a lost client is handled.
  reader_.Feed(bytes);
  while (!finished_) {
    std::optional<Frame> frame = reader_.Next();
    if (!frame) break;
    if (frame->ok)
      Handle(frame->body, now);
    else {
      // A frame that cannot be read is answered with a parse error and a null id, its id being
      // unknown.
      Log("input: " + frame->error);
      RespondError(nullptr, kParseError, "Parse error: " + frame->error);
    }
  }
}

void Server::EndOfInput() {
  // A half-received frame left at the end of input is only logged.
  if (std::optional<Frame> rest = reader_.Finish()) Log("input: " + rest->error);
  finished_ = true;
}

const Server::Methods& Server::MethodTable() {
  // Built once, on first use. A request gets a response carrying its handler's result; a
  // notification never does.
  static const Methods methods{
      {
          {"initialize", &Server::Initialize},
          {"shutdown", &Server::Shutdown},
          {"textDocument/definition", &Server::Definition},
          {"textDocument/references", &Server::References},
          {"textDocument/hover", &Server::Hover},
          {"textDocument/completion", &Server::Completion},
          {"textDocument/documentSymbol", &Server::DocumentSymbols},
          {"textDocument/foldingRange", &Server::FoldingRanges},
      },
      // initialized, $/cancelRequest and the notifications not known
      // here: nothing to do.
      {
          {"textDocument/didOpen", &Server::DidOpen},
          {"textDocument/didChange", &Server::DidChange},
          {"textDocument/didSave", &Server::DidSave},
          {"textDocument/didClose", &Server::DidClose},
      },
  };
  return methods;
}

void Server::Handle(const std::string& body, Clock::time_point now) {
  // Tested on the raw body, so a too deeply nested message is never built in full.
  if (NestsDeeperThan(body)) {
    RefuseTooDeep(body);
    return;
  }
  // Parsing without exceptions gives a discarded value on bad input instead of throwing.
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    Log("input: not JSON");
    RespondError(nullptr, kParseError, "Parse error: the message is not JSON");
    return;
  }
  if (!message.is_object()) {
    RespondError(nullptr, kInvalidRequest, "Invalid request: not an object");
    return;
  }
  const json* id = nullptr;
  if (auto it = message.find("id"); it != message.end()) {
    // An id of another type (null, a fraction, an object) makes the message invalid, answered with
    // a null id.
    if (!it->is_number_integer() && !it->is_number_unsigned() && !it->is_string()) {
      RespondError(nullptr, kInvalidRequest, "Invalid request: id is neither a number nor a string");
      return;
    }
    id = &*it;
  }
  auto method = message.find("method");
  if (method == message.end()) {
    // A message with a result or an error is a response and is dropped; one with neither has
    // simply lost its method.
    if (!message.contains("result") && !message.contains("error"))
      RespondError(id ? *id : json(nullptr), kInvalidRequest, "Invalid request: no method");
    return;  // a response: this server asks nothing
  }
  if (!method->is_string()) {
    RespondError(id ? *id : json(nullptr), kInvalidRequest, "Invalid request: method is not a string");
    return;
  }
  // No params and "params": null (which some clients send) are the same.
  static const json kNoParams = json::object();
  const auto params = message.find("params");
  Dispatch(method->get<std::string>(), params != message.end() && !params->is_null() ? *params : kNoParams, id, body,
           now);
}

// The callback keeps the top-level object and, one level in, only values that open no object or
// array, so a scalar id survives while nested values are discarded unbuilt. An id that is not an
// integer or a string gives a null id.
void Server::RefuseTooDeep(const std::string& body) {
  // The top level alone, every nested value skipped unbuilt: its id.
  const json top = json::parse(
      body,
      [](int depth, json::parse_event_t event, json&) {
        return depth == 0 ||
               (depth == 1 && event != json::parse_event_t::object_start && event != json::parse_event_t::array_start);
      },
      false);
  json id = nullptr;
  if (top.is_object())
    if (auto it = top.find("id"); it != top.end() && (it->is_number_integer() || it->is_string())) id = *it;
  Log("input: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  RespondError(id, kInvalidRequest,
               "Invalid request: arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

void Server::Dispatch(const std::string& method, const json& params, const json* id, const std::string& body,
                      Clock::time_point now) {
  // Times the handling itself; `now` is when the input arrived and is what due times are counted
  // from.
  const auto started = Clock::now();
  if (method == "exit") {
    // exit is taken at any time, even before initialize: status 0 only after a shutdown, else 1.
    exitStatus_ = shutdown_ ? 0 : 1;
    finished_ = true;
    return;
  }
  // Before initialize, requests get ServerNotInitialized and notifications are dropped.
  if (!initialized_ && method != "initialize") {
    if (id) RespondError(*id, kServerNotInitialized, "The server is not initialized");
    return;
  }
  // After shutdown only exit is acted on.
  if (shutdown_) {
    if (id) RespondError(*id, kInvalidRequest, "The server is shutting down");
    return;
  }
  const Methods& methods = MethodTable();
  const Call call{params, body, now};
  try {
    // Tested for notifications too; their failures are only logged, since the catches answer only
    // when there is an id.
    if (!params.is_object() && !params.is_array()) throw BadParams("params is neither an object nor an array");
    if (id) {
      const auto request = methods.requests.find(method);
      // An unknown request gets MethodNotFound; an unknown notification falls through below and is
      // ignored.
      if (request == methods.requests.end()) {
        RespondError(*id, kMethodNotFound, "Unknown method: " + method);
        return;
      }
      Respond(*id, (this->*request->second)(call));
    } else if (const auto notification = methods.notifications.find(method);
               notification != methods.notifications.end()) {
      (this->*notification->second)(call);
    }
  } catch (const RequestError& e) {
    // RequestError and BadParams derive from std::runtime_error, so they must be caught ahead of
    // the std::exception fallback, as must json::exception, thrown by accessors such as at() on a
    // missing member.
    Log(method + ": " + e.what());
    if (id) RespondError(*id, e.code, e.what());
  } catch (const BadParams& e) {
    Log(method + ": " + e.what());
    if (id) RespondError(*id, kInvalidParams, std::string("Invalid params: ") + e.what());
  } catch (const json::exception& e) {
    Log(method + ": " + e.what());
    // The client gets the message without the library's tag; the log keeps it whole.
    if (id) RespondError(*id, kInvalidParams, "Invalid params: " + Described(e));
  } catch (const std::exception& e) {
    Log(method + ": " + e.what());
    if (id) RespondError(*id, kInternalError, std::string("Internal error: ") + e.what());
  }
  // Requests that failed are timed too; the early returns above are not.
  if (options_.log) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    char took[32];
    std::snprintf(took, sizeof took, " %.2f ms", ms);
    Log(method + took);
  }
}

json Server::Initialize(const Call& call) {
  // Refused before anything changes, so a second initialize leaves the profile and the encoding as
  // they were.
  if (initialized_) throw RequestError(kInvalidRequest, "initialize was already received");
  const json& params = call.params;
  if (!params.is_object()) throw BadParams("params is not an object");
  if (auto options = params.find("initializationOptions"); options != params.end() && options->is_object()) {
    if (auto profile = options->find("profile"); profile != options->end() && profile->is_string()) {
      const std::string wanted = profile->get<std::string>();
      // Any other profile name is ignored and the current profile stays.
      if (wanted == "full" || wanted == "console") {
        service_.SetProfile(wanted == "console" ? kestrel::Profile::Console : kestrel::Profile::Full);
        Log("initialize: checking with the " + wanted + " profile");
      }
    }
  }
  // UTF-8 positions when the client offers them, else UTF-16.
  encoding_ = Encoding::Utf16;
  // utf-8 wins wherever it appears in the list; otherwise positions stay UTF-16, the protocol's
  // default.
  if (auto general = params.find("capabilities"); general != params.end() && general->is_object())
    if (auto g = general->find("general"); g != general->end() && g->is_object())
      if (auto encodings = g->find("positionEncodings"); encodings != g->end() && encodings->is_array())
        for (const json& e : *encodings)
          if (e == "utf-8") encoding_ = Encoding::Utf8;
  // A change of 2 asks for incremental edits, which DidChange applies one by one; includeText
  // makes didSave carry the saved text.
  json result{
      {"capabilities",
       {{"positionEncoding", encoding_ == Encoding::Utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", true}}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"hoverProvider", true},
        {"completionProvider", json::object()},
        {"documentSymbolProvider", true},
        {"foldingRangeProvider", true}}},
      {"serverInfo", {{"name", "kestrel-lsp"}, {"version", std::string("1.0 (") + service_.Profile() + ")"}}}};
  // Set before returning, so the response Dispatch sends next and every later message find the
  // server ready.
  initialized_ = true;  // the answer goes out next
  return result;
}

json Server::Shutdown(const Call&) {
  // Pending checks are dropped, as Advance does not look at shutdown_ and would still run them.
  shutdown_ = true;
  pending_.clear();
  return nullptr;
}

// ---- Text synchronisation ---------------------------------------------------------

void Server::DidOpen(const Call& call) {
  const json& params = call.params;
  const Clock::time_point now = call.now;
  const json& document = params.at("textDocument");
  const std::string uri = document.at("uri").get<std::string>();
  // The normal path keys documents_ and the service; the client's URI is kept to name the document
  // back to it.
  const std::string path = LanguageService::NormalPath(UriToPath(uri));
  // Opening a path already open replaces its text and version.
  Document& d = documents_[path];
  d.uri = uri;
  d.text = document.at("text").get<std::string>();
  d.version = VersionOf(document, 0);
  service_.SetText(path, d.text);
  // Checked at once, without the debounce.
  ScheduleReaders(path, now);
}

void Server::DidChange(const Call& call) {
  const json& params = call.params;
  const Clock::time_point now = call.now;
  const json& document = params.at("textDocument");
  const std::string path = LanguageService::NormalPath(UriToPath(document.at("uri").get<std::string>()));
  auto it = documents_.find(path);
  // A change to a document not open is refused; as a notification it is only logged.
  if (it == documents_.end()) throw BadParams("the document is not open");
  const json& changes = params.at("contentChanges");
  if (!changes.is_array()) throw BadParams("contentChanges is not an array");
  Document& d = it->second;
  // Changes apply in order, each to the text the previous one left.
  for (const json& change : changes) {
    const std::string text = change.at("text").get<std::string>();
    // A change without a range replaces the whole text.
    if (!change.contains("range")) {
      d.text = text;
      continue;
    }
    const json& range = change.at("range");
    const json& start = range.at("start");
    const json& end = range.at("end");
    // Positions go through Count, so one past the end is capped and a bad one refused, then become
    // byte offsets in the current text by the negotiated encoding.
    size_t from = OffsetOf(d.text, Count(start, "line"), Count(start, "character"), encoding_);
    size_t to = OffsetOf(d.text, Count(end, "line"), Count(end, "character"), encoding_);
    // A reversed range is taken as the same span.
    if (to < from) std::swap(from, to);
    d.text.replace(from, to - from, text);
  }
  d.version = VersionOf(document, d.version);
  service_.SetText(path, d.text);
  // Typing puts the check off by the debounce; each further change moves the due time again, since
  // Schedule overwrites it.
  ScheduleReaders(path, now + options_.debounce);
}

void Server::DidSave(const Call& call) {
  const json& params = call.params;
  const Clock::time_point now = call.now;
  const json& document = params.at("textDocument");
  const std::string path = LanguageService::NormalPath(UriToPath(document.at("uri").get<std::string>()));
  auto it = documents_.find(path);
  // Saving a document that is not open does nothing.
  if (it == documents_.end()) return;
  // The text is taken only when sent and different from the one held.
  if (const auto text = params.find("text"); text != params.end() && text->is_string() && *text != it->second.text) {
    it->second.text = text->get<std::string>();
    service_.SetText(path, it->second.text);
  }
  // Checked at once.
  ScheduleReaders(path, now);
}

void Server::DidClose(const Call& call) {
  const json& params = call.params;
  const Clock::time_point now = call.now;
  const json& document = params.at("textDocument");
  const std::string path = LanguageService::NormalPath(UriToPath(document.at("uri").get<std::string>()));
  auto it = documents_.find(path);
  if (it == documents_.end()) return;
  // Copied before the erase, to clear the document's diagnostics under the URI the client knows.
  const std::string uri = it->second.uri;
  documents_.erase(it);
  service_.RemoveText(path);
  // Its diagnostics go with it; the open files its check read are checked
  // as primaries of their own, and those whose checks read it again with
  // the disk's text.
  if (publishedBy_.erase(path))
    Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
  // Its own pending check goes with it.
  pending_.erase(path);
  if (auto r = reads_.find(path); r != reads_.end()) {
    for (const std::string& file : r->second)
      if (file != path && documents_.count(file)) Schedule(file, now);
    reads_.erase(r);
  }
  // Then the diagnostics its check placed on other files are cleared.
  for (auto p = publishedBy_.begin(); p != publishedBy_.end();) {
    if (p->second == path) {
      Notify("textDocument/publishDiagnostics", {{"uri", UriOf(p->first)}, {"diagnostics", json::array()}});
      p = publishedBy_.erase(p);
    } else {
      ++p;
    }
  }
  // The document is no longer open, so ScheduleReaders finds only other open primaries whose
  // checks read it; they check again with the disk's text.
  service_.Forget(path);
  ScheduleReaders(path, now + options_.debounce);
}

// ---- Checks --------------------------------------------------------------------

void Server::Schedule(const std::string& path, Clock::time_point due) { pending_[path] = due; }

// Schedules the checks that `path` takes part in: those of the open
// primaries whose last check read it, else its own.
void Server::ScheduleReaders(const std::string& path, Clock::time_point due) {
  // Only open primaries count, and a file is not its own reader; a path that no open primary reads
  // and that is not open schedules nothing.
  bool read = false;
  for (const auto& [primary, files] : reads_)
    if (primary != path && files.count(path) && documents_.count(primary)) {
      Schedule(primary, due);
      read = true;
    }
  if (!read && documents_.count(path)) Schedule(path, due);
}

// The earliest due time, or nullopt when nothing is pending, which lets the caller wait for input
// without a timeout.
std::optional<Clock::time_point> Server::NextWakeUp() const {
  std::optional<Clock::time_point> next;
  for (const auto& [path, due] : pending_)
    if (!next || due < *next) next = due;
  return next;
}

void Server::Advance(Clock::time_point now) {
  while (!finished_) {
    // Searched afresh each turn because RunCheck erases and adds entries; a check it schedules for
    // `now` runs within this same call.
    auto due = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.second <= now; });
    if (due == pending_.end()) return;
    const std::string root = due->first;
    pending_.erase(due);
    RunCheck(root, now);
  }
}

void Server::RunCheck(const std::string& root, Clock::time_point now) {
  // A document closed since it was scheduled is skipped.
  if (!documents_.count(root)) return;
  // Read by another open primary's check: that one covers it.
  for (const auto& [primary, files] : reads_)
    if (primary != root && files.count(root) && documents_.count(primary)) {
      // Its own check is dropped and the covering primary scheduled now, unless it is already
      // pending, in which case its due time stands.
      service_.Forget(root);
      reads_.erase(root);
      if (!pending_.count(primary)) Schedule(primary, now);
      return;
    }
  const auto started = Clock::now();
  const language::CheckReport& report = service_.Check(root);
  // A copy, because now_read is the same set and is cleared next.
  const std::set<std::string> before = reads_[root];
  std::set<std::string>& now_read = reads_[root];
  now_read.clear();
  for (const std::string& file : report.files) {
    now_read.insert(file);
    // An open file that had a check of its own is now covered by root: its check, read set and
    // pending run go, so it is not checked twice.
    if (file != root && documents_.count(file) && reads_.count(file)) {  // was a primary of its own
      service_.Forget(file);
      reads_.erase(file);
      pending_.erase(file);
    }
  }
  const std::set<std::string>& read = reads_[root];
  for (const std::string& file : report.files) {
    const auto& list = report.diagnostics.at(file);
    auto shown = publishedBy_.find(file);
    // Sent for an open file every time, for a closed one only when it has diagnostics or root's
    // earlier ones must be cleared.
    if (documents_.count(file) || !list.empty() || (shown != publishedBy_.end() && shown->second == root))
      Publish(file, list);
    // An empty list drops the entry whichever primary made it; a non-empty one gives the file to
    // root.
    if (list.empty())
      publishedBy_.erase(file);
    else
      publishedBy_[file] = root;
  }
  // Files the check no longer reads: their diagnostics from it go; open
  // ones are checked as primaries of their own.
  for (auto p = publishedBy_.begin(); p != publishedBy_.end();) {
    // A file root published for but no longer reads gets an empty list.
    if (p->second == root && !report.diagnostics.count(p->first)) {
      Publish(p->first, {});
      p = publishedBy_.erase(p);
    } else {
      ++p;
    }
  }
  // Open files that root's check read before but no longer reads are checked as primaries at
  // `now`, so Advance runs them in the same pass.
  for (const std::string& file : before)
    if (!read.count(file) && documents_.count(file)) Schedule(file, now);
  if (options_.log) {
    char took[64];
    std::snprintf(took, sizeof took, "%.2f ms, %d errors, %d warnings",
                  std::chrono::duration<double, std::milli>(Clock::now() - started).count(), report.errors,
                  report.warnings);
    Log("check " + root + ": " + took);
  }
}

void Server::Publish(const std::string& path, const std::vector<language::FileDiagnostic>& list) {
  // Ranges are converted against the text the service sees, the client's for an open file.
  const std::string text = TextOf(path);
  json params = {{"uri", UriOf(path)}, {"diagnostics", json::array()}};
  json& diagnostics = params["diagnostics"];
  // In the protocol, severity 1 is an error and 2 a warning.
  for (const language::FileDiagnostic& d : list)
    diagnostics.push_back({{"range", RangeJson(text, d.range)},
                           {"severity", d.severity == language::Severity::Error ? 1 : 2},
                           {"source", "kestrel"},
                           {"message", d.message}});
  // A version goes out only for open documents: the one their last change or open gave.
  if (auto it = documents_.find(path); it != documents_.end()) params["version"] = it->second.version;
  Notify("textDocument/publishDiagnostics", std::move(params));
}

// ---- Places ----------------------------------------------------------------------

std::string Server::PathOf(const json& params) const {
  return LanguageService::NormalPath(UriToPath(params.at("textDocument").at("uri").get<std::string>()));
}

std::string Server::TextOf(const std::string& path) const {
  // The client's text for an open document, else the service's unsaved or disk text, else an empty
  // string.
  if (auto it = documents_.find(path); it != documents_.end()) return it->second.text;
  return service_.Text(path).value_or(std::string());
}

std::string Server::UriOf(const std::string& path) const {
  // Open documents are named by the URI the client sent, so its form matches theirs; others get
  // one built from the path.
  if (auto it = documents_.find(path); it != documents_.end()) return it->second.uri;
  return PathToUri(path);
}

// Protocol lines count from 0 and characters in the negotiated encoding; the service wants lines
// from 1 and byte columns, so the character is converted on that line of the current text. Count's
// cap keeps line + 1 inside int.
language::Position Server::PositionOf(const std::string& path, const json& params) const {
  const json& position = params.at("position");
  const int64_t line = Count(position, "line");
  const std::string text = TextOf(path);
  return language::Position{static_cast<int>(line) + 1,
                            ByteColumn(LineOf(text, line), Count(position, "character"), encoding_)};
}

json Server::RangeJson(const std::string& text, const language::Range& range) const {
  auto position = [&](const language::Position& p) {
    const int64_t line = std::max(0, p.line - 1);
    return json{{"line", line}, {"character", Character(LineOf(text, line), p.column, encoding_)}};
  };
  return json{{"start", position(range.start)}, {"end", position(range.end)}};
}

json Server::LocationJson(const language::Location& location, std::map<std::string, std::string>& texts) const {
  // texts caches each file's text over one result list, so it is fetched once however many
  // locations it has.
  auto it = texts.find(location.path);
  if (it == texts.end()) it = texts.emplace(location.path, TextOf(location.path)).first;
  return json{{"uri", UriOf(location.path)}, {"range", RangeJson(it->second, location.range)}};
}

// ---- Requests ----------------------------------------------------------------------

json Server::Definition(const Call& call) {
  const json& params = call.params;
  const std::string path = PathOf(params);
  std::map<std::string, std::string> texts;
  json out = json::array();
  for (const language::Location& l : service_.Definition(path, PositionOf(path, params)))
    out.push_back(LocationJson(l, texts));
  // No definition is answered with null rather than an empty list.
  return out.empty() ? json(nullptr) : out;
}

json Server::References(const Call& call) {
  const json& params = call.params;
  const std::string path = PathOf(params);
  // Declarations are included unless the context says false.
  bool declarations = true;
  if (auto context = params.find("context"); context != params.end() && context->is_object())
    if (auto d = context->find("includeDeclaration"); d != context->end() && d->is_boolean())
      declarations = d->get<bool>();
  std::map<std::string, std::string> texts;
  json out = json::array();
  for (const language::Location& l : service_.References(path, PositionOf(path, params), declarations))
    out.push_back(LocationJson(l, texts));
  return out;
}

json Server::Hover(const Call& call) {
  const json& params = call.params;
  const std::string path = PathOf(params);
  const std::optional<language::HoverInfo> h = service_.Hover(path, PositionOf(path, params));
  if (!h) return nullptr;
  // Markdown: the signature in a kestrel code block, then the details one per line, the two
  // trailing spaces making hard line breaks.
  std::string value = "```kestrel\n" + h->signature + "\n```\n";
  for (size_t i = 0; i < h->details.size(); ++i) value += (i ? "  \n" : "\n") + h->details[i];
  if (!h->comments.empty()) {
    value += "\n\n---\n";
    for (const std::string& c : h->comments) {
      // Leading ";" characters go, then at most one space: ";; count" becomes "count".
      std::string line = c.substr(c.find_first_not_of(';') == std::string::npos ? c.size() : c.find_first_not_of(';'));
      if (!line.empty() && line[0] == ' ') line.erase(0, 1);
      value += line + "  \n";
    }
  }
  return json{{"contents", {{"kind", "markdown"}, {"value", value}}}, {"range", RangeJson(TextOf(path), h->range)}};
}

json Server::Completion(const Call& call) {
  const json& params = call.params;
  const std::string path = PathOf(params);
  const language::Position at = PositionOf(path, params);
  const std::string text = TextOf(path);
  // The part of the word before the cursor is what the items replace.
  const std::string_view line = LineOf(text, at.line - 1);
  // Walks back over word bytes: on "  GC" with the cursor at column 4, start is 2, so each item
  // replaces "GC".
  int start = at.column;
  while (start > 0 && !Separates(line[static_cast<size_t>(start - 1)])) --start;
  const json range = RangeJson(text, language::Range{{at.line, start}, at});
  json items = json::array();
  const std::vector<language::CompletionItem> offered = service_.Complete(path, at);
  for (size_t i = 0; i < offered.size(); ++i) {
    const language::CompletionItem& c = offered[i];
    // The service's order (what fits the place first), kept by the client.
    char order[24];
    // Zero-padded to six digits so that text order is the service's order: 000000, 000001, and so
    // on.
    std::snprintf(order, sizeof order, "%06zu", i);
    items.push_back({{"label", c.label},
                     {"kind", KindOf(c)},
                     {"detail", c.detail},
                     {"textEdit", {{"range", range}, {"newText", c.label}}},
                     {"sortText", order}});
  }
  // false: the list is whole for this prefix, so the client may filter it further as typing goes
  // on without asking again.
  return json{{"isIncomplete", false}, {"items", std::move(items)}};
}

json Server::DocumentSymbols(const Call& call) {
  const json& params = call.params;
  const std::string path = PathOf(params);
  const std::string text = TextOf(path);
  // A std::function, so it can call itself for the children.
  std::function<json(const language::DocumentSymbol&)> symbol = [&](const language::DocumentSymbol& s) {
    language::Range range = s.range;  // holds its name, as clients require
    if (s.selection.start < range.start) range.start = s.selection.start;
    if (range.end < s.selection.end) range.end = s.selection.end;
    json out = {{"name", s.name},
                {"detail", s.detail},
                {"kind", KindOf(s.kind)},
                {"range", RangeJson(text, range)},
                {"selectionRange", RangeJson(text, s.selection)}};
    // children is sent only when there are some.
    if (!s.children.empty()) {
      out["children"] = json::array();
      for (const language::DocumentSymbol& c : s.children) out["children"].push_back(symbol(c));
    }
    return out;
  };
  json out = json::array();
  for (const language::DocumentSymbol& s : service_.Symbols(path)) out.push_back(symbol(s));
  return out;
}

json Server::FoldingRanges(const Call& call) {
  const json& params = call.params;
  const std::string path = PathOf(params);
  json out = json::array();
  for (const language::FoldingRange& f : service_.Folds(path)) {
    // A block folds up to its closing line, which stays in sight.
    const int end = f.comment ? f.endLine : f.endLine - 1;
    if (end <= f.startLine) continue;
    json range = {{"startLine", f.startLine - 1}, {"endLine", end - 1}};
    if (f.comment) range["kind"] = "comment";
    out.push_back(std::move(range));
  }
  return out;
}

// ---- Output ----------------------------------------------------------------------

void Server::Send(const json& message) {
  // Texts from the sources may hold bytes that are not UTF-8: replaced.
  const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  out_ << MessageReader::Framed(body);
  out_.flush();
  // A failed write ends the server: finished_ stops Receive, Advance and the caller's loop.
  if (!out_) {
    Log("output: the client is gone");
    finished_ = true;
  }
}

void Server::Respond(const json& id, json result) {
  Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// A null id is sent when the message's id is unknown or unusable.
void Server::RespondError(const json& id, int code, const std::string& message) {
  Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::Notify(const std::string& method, json params) {
  Send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void Server::Log(const std::string& line) {
  // std::endl flushes each line, so the log is complete up to the last line written.
  if (options_.log) *options_.log << line << std::endl;
}

}  // namespace kestrel::lsp
