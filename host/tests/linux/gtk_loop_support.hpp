#pragma once
// Test children that use the Linux services as the program does: GTK's loop on the main thread,
// the service calls on a worker that the loop answers.
#include <glib.h>

#include <functional>
#include <thread>

namespace zb::testing_support {

/// Runs `work` on a worker thread while GTK's loop runs on this one, as in the program.
inline void on_worker_beside_gtk_loop(const std::function<void()>& work) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread worker([&] {
    work();
    // Through the loop: a quit before the loop runs would be lost.
    g_idle_add(
        [](gpointer l) {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop);
  });
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
}

}  // namespace zb::testing_support
