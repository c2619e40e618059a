// The language service on a thread of its own: the editor's checks and
// look-ups run there, never on the user-interface thread.  The worker
// keeps one LanguageService (and with it the compilers of its checks) for
// its whole life; nothing of it is shared with another thread.
//
// The areas hand in their texts as the editor holds them (cheap to copy);
// the worker encodes them into the file's bytes itself.  A job runs with
// every text handed in before it.  A check that has not started yet is
// replaced by a newer one: typing never queues up checks.  Jobs send their
// answers back themselves (a queued call into the user-interface thread).
#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kestrel::language {
class LanguageService;
}

namespace volide {

class LanguageWorker {
 public:
  using Job = std::function<void(kestrel::language::LanguageService&)>;

  LanguageWorker();
  // Waits for the job that runs (if any); the others are dropped.
  ~LanguageWorker();
  LanguageWorker(const LanguageWorker&) = delete;
  LanguageWorker& operator=(const LanguageWorker&) = delete;

  // The editor's text of `path` (lines separated by "\n" or U+2029): it
  // stands in for the file until RemoveText.
  void SetText(const std::string& path, const QString& text);
  void RemoveText(const std::string& path);

  // A check: replaces a check that has not started yet.
  void PostCheck(Job job);
  // A look-up: runs after the jobs posted before it.
  void Post(Job job);

  // Blocks until every job posted so far has run (benchmarks, tests; never
  // the user-interface thread of the IDE).
  void WaitIdle();

 private:
  struct Entry {
    bool check = false;
    Job job;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;  // a job or a stop for the thread
  std::condition_variable idle_;  // the thread has nothing left
  std::deque<Entry> jobs_;
  std::map<std::string, std::optional<QString>> texts_;  // changes not yet handed to the service; nullopt: removed
  bool running_ = false;                                 // a job is being run
  bool stop_ = false;
  std::thread thread_;  // last: started when the rest is in place
};

}  // namespace volide
