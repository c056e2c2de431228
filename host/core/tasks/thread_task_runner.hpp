#pragma once
// The task pool and the serial workers behind the slow commands, on the standard library's
// threads alone, so every platform runs the same ones.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ports/shell.hpp"

namespace zb {

/// A fixed set of threads draining one queue.
class WorkQueue {
 public:
  explicit WorkQueue(unsigned threads);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  void push(std::function<void()> task);

 private:
  // Shared with the threads, so a thread still inside a task outlives the queue safely.
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  static void run(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ThreadTaskRunner : public TaskRunner {
 public:
  ThreadTaskRunner() : pool_(2), serial_(1), apart_(1) {}
  void run_async(std::function<void()> task) override { pool_.push(std::move(task)); }
  void run_serial(std::function<void()> task) override { serial_.push(std::move(task)); }
  void run_apart(std::function<void()> task) override { apart_.push(std::move(task)); }

 private:
  WorkQueue pool_;
  WorkQueue serial_;
  WorkQueue apart_;
};

}  // namespace zb
