#include "linux/answers/files_index.hpp"

#include <dlfcn.h>
#include <gio/gio.h>
#include <libtracker-sparql/tracker-sparql.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "linux/answers/files_recent.hpp"
#include "linux/system/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

// More candidates than rows: some are gone since they were indexed, and some are the recent
// files the rows already hold.
constexpr int kMaxCandidates = 32;
constexpr int kBusCallTimeoutMs = 1000;

// Tracker's library is opened at the first search, not linked: a desktop without the index has
// no use for it, and the memory at rest stays as it was. Only the functions used here.
struct TrackerApi {
  decltype(&tracker_sparql_connection_bus_new_async) bus_new_async = nullptr;
  decltype(&tracker_sparql_connection_bus_new_finish) bus_new_finish = nullptr;
  decltype(&tracker_sparql_connection_query_statement) query_statement = nullptr;
  decltype(&tracker_sparql_statement_bind_string) bind_string = nullptr;
  decltype(&tracker_sparql_statement_execute) execute = nullptr;
  decltype(&tracker_sparql_cursor_next) next = nullptr;
  decltype(&tracker_sparql_cursor_get_string) get_string = nullptr;
  decltype(&tracker_sparql_cursor_close) close = nullptr;
};

// Opened once for the program's life (never closed: its types stay registered with GObject);
// nothing when the library is not installed.
const TrackerApi* tracker_api() {
  static const std::optional<TrackerApi> api = []() -> std::optional<TrackerApi> {
    void* lib = dlopen("libtracker-sparql-3.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return std::nullopt;
    TrackerApi a;
    const auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    if (!get(a.bus_new_async, "tracker_sparql_connection_bus_new_async") ||
        !get(a.bus_new_finish, "tracker_sparql_connection_bus_new_finish") ||
        !get(a.query_statement, "tracker_sparql_connection_query_statement") ||
        !get(a.bind_string, "tracker_sparql_statement_bind_string") ||
        !get(a.execute, "tracker_sparql_statement_execute") || !get(a.next, "tracker_sparql_cursor_next") ||
        !get(a.get_string, "tracker_sparql_cursor_get_string") || !get(a.close, "tracker_sparql_cursor_close"))
      return std::nullopt;
    return a;
  }();
  return api ? &*api : nullptr;
}

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// The typed words go in as bound parameters (~w0, ~w1, ...), never into the text: only their
// count shapes the query. The miner keeps one file object per file in the FileSystem graph;
// the most recently changed come first.
std::string query_text(std::size_t words) {
  std::string filter = "STRSTARTS(?url, \"file:///\")";
  for (std::size_t i = 0; i < words; ++i) filter += " && CONTAINS(LCASE(?name), ~w" + std::to_string(i) + ")";
  return "SELECT ?url WHERE { GRAPH tracker:FileSystem { "
         "?file a nfo:FileDataObject ; nie:url ?url ; nfo:fileName ?name . "
         "OPTIONAL { ?file nfo:fileLastModified ?modified } "
         "FILTER (" + filter + ") } } ORDER BY DESC(?modified) LIMIT " + std::to_string(kMaxCandidates);
}

std::string lower(const std::string& s) {
  const GCharPtr lowered(g_utf8_strdown(s.c_str(), static_cast<gssize>(s.size())));
  return lowered ? std::string(lowered.get()) : s;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the asking thread and the searches share. The thread holds it too: an index that never
// answers (connecting, the library's own first question cannot be cancelled) keeps the thread
// waiting after the index object is gone, and the thread then ends when that call does.
class Asker {
 public:
  explicit Asker(FileIndexOptions options) : options_(std::move(options)) {}

  /// Stops the thread, cancelling its question; true when it has ended within `limit`.
  bool stop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    stop_ = true;
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    wake_.notify_all();
    return ended_cv_.wait_for(lock, limit, [&] { return ended_; });
  }

  void run() {
    run_loop();
    std::lock_guard lock(mutex_);
    ended_ = true;
    ended_cv_.notify_all();
  }

  std::vector<FoundFile> find(const std::vector<std::string>& words, std::size_t limit,
                              const std::function<void()>& start_thread) {
    if (words.empty() || limit == 0) return {};
    std::unique_lock lock(mutex_);
    if (busy_) {
      // An earlier question still unanswered: a hung index is not asked again behind it, and
      // one that has hung for long is given up so the next search can ask afresh.
      if (std::chrono::steady_clock::now() - asked_at_ > options_.give_up && cancellable_)
        g_cancellable_cancel(cancellable_.get());
      return {};
    }
    if (!started_) {
      start_thread();
      started_ = true;
    }
    const std::uint64_t serial = ++asked_;
    job_ = Job{words, limit};
    busy_ = true;
    asked_at_ = std::chrono::steady_clock::now();
    cancellable_.reset(g_cancellable_new());
    wake_.notify_all();
    // Past the wait the answer, when it comes, is dropped: the next keystroke asks again.
    if (!answered_cv_.wait_for(lock, options_.wait, [&] { return answered_ == serial; })) return {};
    return std::move(answer_);
  }

 private:
  struct Job {
    std::vector<std::string> words;
    std::size_t limit = 0;
  };

  void run_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || job_; });
      if (stop_) return;
      const Job job = std::move(*job_);
      job_.reset();
      const std::uint64_t serial = asked_;
      const GObjectPtr<GCancellable> cancellable(G_CANCELLABLE(g_object_ref(cancellable_.get())));
      lock.unlock();
      std::vector<FoundFile> found = ask(job, cancellable.get());
      lock.lock();
      answer_ = std::move(found);
      answered_ = serial;
      busy_ = false;
      answered_cv_.notify_all();
    }
  }

  // On the worker thread only: the connection and its questions never leave it.
  std::vector<FoundFile> ask(const Job& job, GCancellable* cancellable) {
    if (!connection_) connect(cancellable);
    if (!connection_) return {};
    GError* raw = nullptr;
    const GObjectPtr<TrackerSparqlStatement> statement(api_->query_statement(
        connection_.get(), query_text(job.words.size()).c_str(), cancellable, &raw));
    const GErrorPtr statement_error(raw);
    if (!statement) return {};
    std::vector<std::string> lowered;
    for (std::size_t i = 0; i < job.words.size(); ++i) {
      // Lower case on both sides: the index's LCASE on the names, GLib's on the words.
      lowered.push_back(lower(job.words[i]));
      api_->bind_string(statement.get(), ("w" + std::to_string(i)).c_str(), lowered.back().c_str());
    }
    raw = nullptr;
    const GObjectPtr<TrackerSparqlCursor> cursor(api_->execute(statement.get(), cancellable, &raw));
    const GErrorPtr execute_error(raw);
    if (!cursor) {
      // The miner may have quit or restarted under another unique name: look it up again next
      // time.
      if (!g_error_matches(execute_error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) connection_.reset();
      return {};
    }
    std::vector<FoundFile> out;
    raw = nullptr;
    while (out.size() < job.limit && api_->next(cursor.get(), cancellable, &raw)) {
      const char* url = api_->get_string(cursor.get(), 0, nullptr);
      const GCharPtr path(url ? g_filename_from_uri(url, nullptr, nullptr) : nullptr);
      if (!path) continue;  // not a local file
      struct stat st{};
      if (stat(path.get(), &st) != 0) continue;  // gone since it was indexed
      FoundFile f{path.get(), base_name(path.get()), S_ISDIR(st.st_mode), {}};
      // The index's CONTAINS reads "*", "?" and "[" in the words as wildcards: each word is
      // checked again here as the characters it is.
      const std::string name = lower(f.name);
      if (!std::all_of(lowered.begin(), lowered.end(), [&](const std::string& w) { return name.find(w) != std::string::npos; }))
        continue;
      f.icon = icons_.icon_for(f, "");
      out.push_back(std::move(f));
    }
    const GErrorPtr next_error(raw);
    api_->close(cursor.get());
    return out;
  }

  // The miner's unique name on the bus, asked for without starting it; the connection then
  // talks to that process alone, so no question can start a miner that has quit.
  void connect(GCancellable* cancellable) {
    GError* raw = nullptr;
    const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &raw));
    const GErrorPtr bus_error(raw);
    if (!bus) return;
    raw = nullptr;
    const std::unique_ptr<GVariant, VariantUnref> owner(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", options_.bus_name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kBusCallTimeoutMs, cancellable, &raw));
    const GErrorPtr owner_error(raw);
    if (!owner) return;  // no index runs
    if (!api_) api_ = tracker_api();
    if (!api_) return;  // an index without Tracker's library: not one this program can ask
    const char* unique = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique);
    // Connecting pings the miner and reads its prefixes: asynchronously on a context of this
    // thread's own, so that stopping cancels a connection to a miner that does not answer.
    struct Connecting {
      decltype(&tracker_sparql_connection_bus_new_finish) finish;
      bool done = false;
      TrackerSparqlConnection* connection = nullptr;
    } connecting{api_->bus_new_finish};
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    api_->bus_new_async(
        unique, nullptr, bus.get(), cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Connecting*>(data);
          GError* error = nullptr;
          c->connection = c->finish(result, &error);
          if (error) g_error_free(error);
          c->done = true;
        },
        &connecting);
    while (!connecting.done) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    connection_.reset(connecting.connection);
  }

  FileIndexOptions options_;
  FileTypeIcons icons_;
  const TrackerApi* api_ = nullptr;                 // the worker's
  GObjectPtr<TrackerSparqlConnection> connection_;  // the worker's

  std::mutex mutex_;
  std::condition_variable wake_;         // a job, or stop
  std::condition_variable answered_cv_;  // an answer
  std::optional<Job> job_;
  std::vector<FoundFile> answer_;
  std::uint64_t asked_ = 0;
  std::uint64_t answered_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  bool started_ = false;
  bool ended_ = false;
  std::condition_variable ended_cv_;
  std::chrono::steady_clock::time_point asked_at_;
  GObjectPtr<GCancellable> cancellable_;
};

// How long closing waits for the asking thread before leaving it to end on its own.
constexpr std::chrono::milliseconds kStopWait{1000};

class TrackerFileIndex final : public FileIndex {
 public:
  explicit TrackerFileIndex(FileIndexOptions options) : asker_(std::make_shared<Asker>(std::move(options))) {}

  ~TrackerFileIndex() override {
    if (!thread_.joinable()) return;
    if (asker_->stop(kStopWait))
      thread_.join();
    else
      thread_.detach();  // it holds the shared state, and ends when the hung call does
  }

  std::vector<FoundFile> find(const std::vector<std::string>& words, std::size_t limit) override {
    return asker_->find(words, limit, [this] { thread_ = std::thread([asker = asker_] { asker->run(); }); });
  }

 private:
  std::shared_ptr<Asker> asker_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FileIndex> make_tracker_file_index(FileIndexOptions options) {
  return std::make_unique<TrackerFileIndex>(std::move(options));
}

}  // namespace zb::linux_platform
