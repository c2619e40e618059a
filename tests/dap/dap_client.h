// A scripted Debug Adapter Protocol client: runs the kestrel-dap program
// on pipes, sends requests and reads its responses and events, as an
// editor would.  Every wait has a time limit, so that an adapter that
// hangs fails the test instead of stopping the suite.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "message_reader.h"

namespace kit::dap::test {

using json = nlohmann::json;

class DapClient {
 public:
  explicit DapClient(const std::string& program) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(program.c_str(), program.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~DapClient() {
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0 && !exited_) {
      // Ended within a moment of its input's end, or made to end.
      for (int i = 0; i < 100 && !Exited(); ++i) ::usleep(20000);
      if (!exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (from_ >= 0) ::close(from_);
  }

  // A request; its seq.
  int Send(const std::string& command, const json& arguments = json()) {
    json m{{"seq", ++seq_}, {"type", "request"}, {"command", command}};
    if (!arguments.is_null()) m["arguments"] = arguments;
    SendRaw(kit::framing::MessageReader::Framed(m.dump()));
    return seq_;
  }
  void SendRaw(const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(to_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void CloseInput() {
    ::close(to_);
    to_ = -1;
  }

  // The next message, or nullopt after `limitMs`.
  std::optional<json> Next(int limitMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      if (std::optional<kit::framing::Frame> f = reader_.Next()) {
        if (!f->ok) continue;
        json m = json::parse(f->body, nullptr, false);
        received_.push_back(m);
        return m;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(from_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  // The response to request `seq` (the events before it are kept).
  json Response(int seq, int limitMs = 15000) {
    for (;;) {
      std::optional<json> m = Next(limitMs);
      if (!m) return json{{"timeout", true}};
      if ((*m)["type"] == "response" && (*m)["request_seq"] == seq) return *m;
      events_.push_back(*m);
    }
  }
  // The next event `name` (the other messages before it are kept).
  json Event(const std::string& name, int limitMs = 15000) {
    for (size_t i = 0; i < events_.size(); ++i)
      if (events_[i]["event"] == name) {
        json e = events_[i];
        events_.erase(events_.begin() + static_cast<long>(i));
        return e;
      }
    for (;;) {
      std::optional<json> m = Next(limitMs);
      if (!m) return json{{"timeout", true}};
      if ((*m)["type"] == "event" && (*m)["event"] == name) return *m;
      events_.push_back(*m);
    }
  }
  // A request and its response.
  json Call(const std::string& command, const json& arguments = json(), int limitMs = 15000) {
    return Response(Send(command, arguments), limitMs);
  }
  // Every stdout output the program made so far (kept events included).
  std::string ProgramOutput() const {
    std::string out;
    for (const json& m : received_)
      if (m["type"] == "event" && m["event"] == "output" && m["body"]["category"] == "stdout")
        out += m["body"]["output"].get<std::string>();
    return out;
  }
  const std::vector<json>& Received() const { return received_; }
  bool Exited() {
    if (exited_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exited_;
  }
  int ExitStatus() const { return exitStatus_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int seq_ = 0;
  bool exited_ = false;
  int exitStatus_ = -1;
  kit::framing::MessageReader reader_;
  std::vector<json> events_;    // read while waiting for something else
  std::vector<json> received_;  // every message, in order
};

}  // namespace kit::dap::test
