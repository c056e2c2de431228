// "search_apps": the installed applications matching a text, best first, each with its
// identifier, name, icon as a PNG data URL, its own actions ({id, name}), the action whose name
// the text found when it answers better than the application's names ("action", else absent)
// its rank (commands/ranked.hpp), and the program its entry runs ("program") and where that is
// found ("path") when they are known.
#include <algorithm>

#include "bridge/command.hpp"
#include "commands/ranked.hpp"
#include "commands/search_query.hpp"
#include "services/app_ids.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"query", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const SearchQuery query = validated_query(args);
  if (query.answer) return *query.answer;
  if (!ctx.services.apps) return make_error(std::string(services::kNoInstalledApps));
  Result<std::vector<InstalledApp>> all = ctx.services.apps->all();
  if (!all) return make_error(all.error());
  const ranking::Learnt learnt = learnt_for(ctx, query.text);
  struct Found {
    const InstalledApp* app;
    std::string key;
    ranking::RowRank rank;
    const AppAction* action;
  };
  std::vector<Found> found;
  for (const InstalledApp& app : all.value()) {
    const std::string names[] = {app.name};
    ranking::NameMatch m = ranking::match_names(names, app.also, query.text);
    // An action is found by its own name ("private window"), or by it with the application's.
    const AppAction* action = nullptr;
    for (const AppAction& a : app.actions) {
      const std::string action_names[] = {a.name, app.name + " " + a.name};
      const ranking::NameMatch am = ranking::match_names(action_names, {}, query.text);
      if (am.grade < m.grade) {
        m = am;
        action = &a;
      }
    }
    if (m.grade == ranking::Grade::NoMatch) continue;
    std::string key = "app:" + app.id + (action ? "#" + action->id : "");
    const ranking::RowRank rank = ranking::rank_row(m, learnt, key);
    found.push_back(Found{&app, std::move(key), rank, action});
  }
  // Equal ranks keep the service's order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rank.score > b.rank.score; });
  if (found.size() > services::kMaxAppResults) found.resize(services::kMaxAppResults);
  Json list = Json::array();
  for (const Found& f : found) {
    Json actions = Json::array();
    for (const AppAction& a : f.app->actions) actions.push_back(Json{{"id", a.id}, {"name", a.name}});
    Json row{{"id", f.app->id},
             {"name", f.app->name},
             {"icon", ctx.services.apps->icon(f.app->id)},
             {"actions", std::move(actions)},
             {"rank", rank_json(f.rank, f.key)}};
    if (f.action) row["action"] = f.action->id;
    if (!f.app->program.empty()) row["program"] = f.app->program;
    if (!f.app->path.empty()) row["path"] = f.app->path;
    list.push_back(std::move(row));
  }
  return list;
}
}  // namespace
// Serial, on the icon worker: the first search of an application draws its icon from files.
extern const CommandDef search_apps{"search_apps", kArgs, Mode::Serial, body};
}  // namespace zb::commands
