// "search_apps": the installed applications matching a text, best first, each with its
// identifier, name and icon as a PNG data URL, and the program its entry runs ("program") and
// where that is found ("path") when they are known.
#include "bridge/command.hpp"
#include "commands/search_query.hpp"
#include "services/app_ids.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"query", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const SearchQuery query = validated_query(args);
  if (query.answer) return *query.answer;
  if (!ctx.services.apps) return make_error(std::string(services::kNoInstalledApps));
  Result<std::vector<InstalledApp>> found = ctx.services.apps->search(query.text, services::kMaxAppResults);
  if (!found) return make_error(found.error());
  Json list = Json::array();
  for (const InstalledApp& app : found.value()) {
    if (list.size() == services::kMaxAppResults) break;
    Json entry{{"id", app.id}, {"name", app.name}, {"icon", app.icon}};
    if (!app.program.empty()) entry["program"] = app.program;
    if (!app.path.empty()) entry["path"] = app.path;
    list.push_back(std::move(entry));
  }
  return list;
}
}  // namespace
// Serial, on the icon worker: the first search of an application draws its icon from files.
extern const CommandDef search_apps{"search_apps", kArgs, Mode::Serial, body};
}  // namespace zb::commands
