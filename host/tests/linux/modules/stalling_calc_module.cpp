// A calculation module that holds "stall" until the test releases it, as the library holds a
// calculation whose work in hand does not look at its abort flag; any other text is "2".
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {
std::mutex mutex;
std::condition_variable released_changed;
bool released = false;
bool stalling = false;
unsigned handed = 0;  // texts taken, other than "stall"
}  // namespace

extern "C" __attribute__((visibility("default"))) int zb_calc_evaluate(const char* text, unsigned, int, char* out,
                                                                       std::size_t out_size) {
  if (std::strcmp(text, "stall") == 0) {
    std::unique_lock lock(mutex);
    stalling = true;
    released_changed.wait(lock, [] { return released; });
    stalling = false;
    return 2;  // timed out, as the library says once it has given up
  }
  if (out_size < 2) return 3;
  {
    std::lock_guard lock(mutex);
    ++handed;
  }
  std::memcpy(out, "2", 2);
  return 0;
}

extern "C" __attribute__((visibility("default"))) bool stand_in_stalling() {
  std::lock_guard lock(mutex);
  return stalling;
}

extern "C" __attribute__((visibility("default"))) void stand_in_release() {
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  released_changed.notify_all();
}

extern "C" __attribute__((visibility("default"))) unsigned stand_in_handed() {
  std::lock_guard lock(mutex);
  return handed;
}

// Holds "stall" again, for a test that runs after another released it in the same process.
extern "C" __attribute__((visibility("default"))) void stand_in_rearm() {
  std::lock_guard lock(mutex);
  released = false;
}
