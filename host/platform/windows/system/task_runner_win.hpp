#pragma once
// The task pool and the serial worker behind the slow commands.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "ports/shell.hpp"

namespace zb::windows_platform {

/// A fixed set of threads draining one queue.
class WorkQueue {
 public:
  explicit WorkQueue(unsigned threads);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  void push(std::function<void()> task);

 private:
  // Shared with the threads, so one still inside a task (a request waiting on the network)
  // outlives the queue safely and quitting never waits for it.
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ThreadTaskRunner final : public TaskRunner {
 public:
  ThreadTaskRunner() : pool_(2), serial_(1), apart_(1) {}
  void run_async(std::function<void()> task) override { pool_.push(std::move(task)); }
  void run_serial(std::function<void()> task) override { serial_.push(std::move(task)); }
  // Calculations: never behind a request that waits for the network.
  void run_apart(std::function<void()> task) override { apart_.push(std::move(task)); }

 private:
  WorkQueue pool_;
  WorkQueue serial_;
  WorkQueue apart_;
};

}  // namespace zb::windows_platform
