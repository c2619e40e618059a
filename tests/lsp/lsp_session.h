// A language server driven in the test's own process: messages in,
// replies out, on a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lsp_server.h"
#include "message_reader.h"

namespace kestrel::lsp::test {

using nlohmann::json;
using namespace std::chrono_literals;

class Session {
 public:
  explicit Session(ServerOptions options = {}) : server_(out_, std::move(options)) {}

  void SendRaw(const std::string& bytes) { server_.Receive(bytes, now_); }
  void Send(const json& message) { SendRaw(MessageReader::Framed(message.dump())); }
  void Notify(const std::string& method, const json& params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // Sends a request and returns its reply (null when none came).
  json Request(const std::string& method, const json& params) {
    const int id = ++lastId_;
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (const json& m : Take())
      if (m.contains("id") && m["id"] == id) return m;
    return nullptr;
  }
  json Initialize(const json& options = json::object()) {
    json reply = Request("initialize", {{"processId", nullptr},
                                        {"rootUri", nullptr},
                                        {"capabilities", json::object()},
                                        {"initializationOptions", options}});
    Notify("initialized", json::object());
    return reply;
  }
  // Moves the clock on and runs what is due.
  void Wait(std::chrono::milliseconds d) {
    now_ += d;
    server_.Advance(now_);
  }
  // Every message written since the last call; notifications are also
  // kept for Diagnostics.
  std::vector<json> Take() {
    replies_.Feed(out_.str().substr(consumed_));
    consumed_ = out_.str().size();
    std::vector<json> out;
    while (auto f = replies_.Next()) {
      EXPECT_TRUE(f->ok) << f->error;
      out.push_back(json::parse(f->body));
      if (out.back().value("method", "") == "textDocument/publishDiagnostics") published_.push_back(out.back());
    }
    return out;
  }
  // The diagnostics published since the last call.
  std::vector<json> Diagnostics() {
    Take();
    std::vector<json> out;
    out.swap(published_);
    return out;
  }

  Server& server() { return server_; }

 private:
  std::ostringstream out_;
  Server server_;
  Clock::time_point now_ = Clock::time_point() + 1h;
  MessageReader replies_;
  size_t consumed_ = 0;
  int lastId_ = 0;
  std::vector<json> published_;
};

inline json Position(int64_t line, int64_t character) { return {{"line", line}, {"character", character}}; }
inline json At(const std::string& uri, int64_t line, int64_t character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", Position(line, character)}};
}

}  // namespace kestrel::lsp::test
