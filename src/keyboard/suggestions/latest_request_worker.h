// A long-lived worker thread that runs the newest request.
//
// A request only says "run again": each run reads the state it works on
// afresh. A request made while an earlier one still waits replaces it (the
// two give one run); a request made while a run is under way gives one more
// run after it. So a burst of requests costs at most the run under way and
// one more, and the last run always starts after the last request.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillet::keyboard {

class LatestRequestWorker {
 public:
  // Starts the thread; `run` is called on it, never twice at once. A run that
  // throws is logged (without its text) and the worker goes on.
  explicit LatestRequestWorker(std::function<void()> run);
  // Ends the thread after the run under way; a waiting request is dropped.
  ~LatestRequestWorker();
  LatestRequestWorker(const LatestRequestWorker&) = delete;
  LatestRequestWorker& operator=(const LatestRequestWorker&) = delete;

  // Never waits for a run.
  void request();
  // Returns once no request waits and no run is under way.
  void wait_idle();

 private:
  void loop();

  std::function<void()> run_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quillet::keyboard
