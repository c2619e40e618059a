// kestrel-lsp as a client runs it: a process with a pipe on each side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "lsp_session.h"
#include "scratch_folder.h"
#include "text_positions.h"

// The environment that posix_spawn hands on to the server, so it runs with the test's own
// environment.
extern char** environ;

namespace kestrel::lsp::test {
namespace {

// Runs the server as a child process, writing framed messages to its stdin and reading its stdout.
// Replies are parsed into a queue, so Await can take them in any order.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int in[2], out[2];
    // Close-on-exec keeps the extra pipe ends out of the child; dup2 clears the flag on the new
    // descriptors 0 and 1. If the child held the write end of its own stdin pipe, CloseInput could
    // never give it end of input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The server path becomes argv[0]. argv points into the strings of args, which live until
    // posix_spawn has returned.
    args.insert(args.begin(), KESTREL_LSP_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Only these two ends stay open in the parent: the child's stdin for writing and its stdout
    // for reading.
    to_ = in[1];
    from_ = out[0];
  }
  // A child not yet reaped by ExitStatus is killed and waited for. ExitStatus sets pid_ to -1
  // after reaping, so a reused pid is never signalled.
  ~Program() {
    if (to_ >= 0) ::close(to_);
    ::close(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void Send(const json& message) {
    const std::string bytes = MessageReader::Framed(message.dump());
    // One write must take the whole frame. ASSERT_EQ here returns only from Send; the test goes on
    // and fails later.
    ASSERT_EQ(::write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseInput() {
    ::close(to_);
    // Marks the descriptor closed so the destructor does not close it a second time.
    to_ = -1;
  }
  // The first message that `wanted` accepts, within 10 s; the others
  // stay for later calls.
  template <typename Wanted>
  json Await(Wanted wanted) {
    // At most 200 rounds of a 50 ms poll. A round with data ends early, so the real time spent can
    // be well under 10 s.
    for (int waited = 0; waited < 10000; waited += 50) {
      // Complete frames are parsed first. Frames the reader marks not ok are dropped.
      while (auto f = reader_.Next())
        if (f->ok) unclaimed_.push_back(json::parse(f->body));
      // The earliest queued match wins. Erasing invalidates the iterator, but the function returns
      // at once.
      for (auto it = unclaimed_.begin(); it != unclaimed_.end(); ++it) {
        if (!wanted(*it)) continue;
        json m = std::move(*it);
        unclaimed_.erase(it);
        return m;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(from_, buffer, sizeof buffer);
        // End of file or a read error means no more messages can come, so waiting stops and the
        // failure is reported.
        if (n <= 0) break;
        reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      }
    }
    ADD_FAILURE() << "no such message came";
    return nullptr;
  }
  json Reply(int id) {
    // Only responses carry an id, so notifications such as publishDiagnostics never match.
    return Await([&](const json& m) { return m.contains("id") && m["id"] == id; });
  }
  // Polls waitpid every 10 ms for up to 10 s. It returns the exit code, -1 if a signal ended the
  // child, or -2 if it is still running.
  int ExitStatus() {
    int status = 0;
    for (int waited = 0; waited < 10000; waited += 10) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(10000);
    }
    return -2;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  MessageReader reader_;
  std::vector<json> unclaimed_;  // read, not yet awaited
};

json Message(int id, const std::string& method, const json& params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

// A program with one error, checked by each profile in the one program:
// the full one from the start, the console one chosen by the client or
// by --console (and its library beside the program, where the console
// compiler looks).  The first request after the file is opened, a
// completion in MAIN's code, already has the library's vocabulary.
TEST(LspProgram, ASessionThroughPipesInEachProfile) {
  // profile is sent as an option when args is empty and must appear in serverInfo.version.
  // shutdown picks between shutdown/exit and closing stdin. status is the expected exit status.
  struct Case {
    const char* profile;
    std::vector<std::string> args;
    const char* message;
    bool shutdown;
    int status;
  };
  // Only the full profile adds "near NOSUCH" to the message. The second case ends by closing input
  // without shutdown, so it expects status 1.
  for (const Case& c : {Case{"full", {}, "Unknown item in expression near NOSUCH", true, 0},
                        Case{"console", {}, "Unknown item in expression", false, 1},
                        Case{"console", {"--console"}, "Unknown item in expression", true, 0}}) {
    SCOPED_TRACE(std::string(c.profile) + (c.args.empty() ? "" : " " + c.args[0]));
    kit::test::ScratchFolder folder;
    // Copies the library from the source tree into the scratch folder, beside prog.bas, as
    // VOLMAR.LIB.
    std::ifstream library(std::string(KIT_SOURCE_DIR) + "/lib/volmar.lib");
    std::stringstream text;
    text << library.rdbuf();
    folder.Write("VOLMAR.LIB", text.str());
    const std::string uri = PathToUri(folder.Path("prog.bas"));
    Program server(c.args);
    json options = json::object();
    // With --console given, no profile option is sent, so the flag alone must choose the console
    // profile.
    if (c.args.empty()) options["profile"] = c.profile;
    server.Send(Message(1, "initialize", {{"capabilities", json::object()}, {"initializationOptions", options}}));
    const json init = server.Reply(1);
    EXPECT_NE(init["result"]["serverInfo"]["version"].get<std::string>().find(c.profile), std::string::npos) << init;
    server.Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
    server.Send(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params",
          {{"textDocument",
            {{"uri", uri},
             {"version", 1},
             {"text",
              "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nFUNCTION NONE MAIN\nBEGIN\n  LET ( A NOSUCH )\nENDFUNCTION\n"}}}}}});
    server.Send(Message(3, "textDocument/completion", At(uri, 4, 2)));
    std::set<std::string> labels;
    const json completion = server.Reply(3);
    for (const json& item : completion["result"]["items"]) labels.insert(item["label"].get<std::string>());
    EXPECT_TRUE(labels.count("PRINT")) << completion;  // the vocabulary
    EXPECT_TRUE(labels.count("WHILE"));                // a statement of code
    EXPECT_FALSE(labels.count("GLOBAL"));              // not inside a function
    // Await keeps unmatched messages, so the diagnostics may have arrived before or after the
    // completion reply.
    const json published =
        server.Await([](const json& m) { return m.value("method", "") == "textDocument/publishDiagnostics"; });
    ASSERT_EQ(published["params"]["diagnostics"].size(), 1u) << published;
    EXPECT_EQ(published["params"]["diagnostics"][0]["message"], c.message);
    // Column 10 traced: two spaces, "LET" at 2–4, "(" at 6, "A" at 8, then NOSUCH at 10.
    EXPECT_EQ(published["params"]["diagnostics"][0]["range"]["start"], Position(4, 10));
    if (c.shutdown) {
      server.Send(Message(2, "shutdown", nullptr));
      EXPECT_EQ(server.Reply(2)["result"], nullptr);
      server.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    } else {
      server.CloseInput();
    }
    EXPECT_EQ(server.ExitStatus(), c.status);
  }
}

}  // namespace
}  // namespace kestrel::lsp::test
