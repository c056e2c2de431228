/*
 * Detached threads take tasks in arrival order from state they co-own with the WorkQueue. push
 * adds a task and wakes one thread; the destructor raises the stop flag and wakes them all.
 */
#include "windows/system/task_runner_win.hpp"

#include <thread>

namespace zb::windows_platform {

WorkQueue::WorkQueue(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i)
    std::thread([s = state_] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock<std::mutex> lock(s->mutex);
          s->ready.wait(lock, [&] { return s->stopping || !s->tasks.empty(); });
          // Tested before the queue, so tasks still waiting at shutdown are dropped, not run.
          if (s->stopping) return;
          task = std::move(s->tasks.front());
          s->tasks.pop_front();
        }
        task();
      }
    }).detach();
}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->ready.notify_all();
}

void WorkQueue::push(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
  }
  state_->ready.notify_one();
}

}  // namespace zb::windows_platform
