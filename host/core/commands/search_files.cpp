// "search_files": for a typed path ("/" or "~/" first) the entries of its folder whose name
// starts with the rest; for other text the recently used files whose name contains it, then
// the files of the desktop's index whose name contains each of its words. Each with its path,
// name, whether it is a folder, and its type's icon (a PNG data URL, or empty). What it answers
// (and a typed path itself) are the only files "open_file" and "show_in_folder" then act on.
#include "bridge/command.hpp"
#include "commands/search_query.hpp"
#include "services/file_search.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"query", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const SearchQuery query = validated_query(args);
  // A new text: what the previous one found may no longer be opened.
  ctx.state.set_found_paths({});
  if (query.answer) return *query.answer;
  if (!ctx.services.found_files) return make_error(std::string(services::kNoFileFinder));
  Json list = Json::array();
  Result<std::vector<FoundFile>> found = std::vector<FoundFile>{};
  std::vector<std::string> answered;
  if (query.text.starts_with("/") || query.text.starts_with("~/")) {
    const std::optional<services::PathCompletion> at =
        services::path_completion(query.text, ctx.services.found_files->home());
    if (!at) return list;
    // The path as typed may be opened too (the finder checks that it exists).
    answered.push_back(at->dir + at->prefix);
    found = ctx.services.found_files->list_folder(at->dir, at->prefix, services::kMaxFileResults);
  } else {
    found = ctx.services.found_files->recent(query.text, services::kMaxFileResults);
    if (!found) return make_error(found.error());
    if (ctx.services.file_index) {
      // As many as could be left once those already among the recent ones are dropped.
      const std::size_t want = services::kMaxFileResults + found.value().size();
      found = services::merge_found_files(std::move(found.value()),
                                          ctx.services.file_index->find(services::index_words(query.text), want),
                                          services::kMaxFileResults);
    }
  }
  if (!found) return make_error(found.error());
  for (const FoundFile& f : found.value()) {
    answered.push_back(f.path);
    list.push_back(Json{{"path", f.path}, {"name", f.name}, {"directory", f.directory}, {"icon", f.icon}});
  }
  ctx.state.set_found_paths(std::move(answered));
  return list;
}
}  // namespace
// Serial: reading the recent list or a folder waits for the disk, and the index for its answer
// (within its own time bound).
extern const CommandDef search_files{"search_files", kArgs, Mode::Serial, body};
}  // namespace zb::commands
