// "search_windows": the other programs' open windows whose title or program matches a text,
// best first, each with its identifier (as text), title, program, icon (a PNG data URL, or
// empty) and rank (commands/ranked.hpp).
#include "bridge/command.hpp"
#include "commands/ranked.hpp"
#include "commands/search_query.hpp"
#include "services/window_match.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"query", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const SearchQuery query = validated_query(args);
  if (query.answer) return *query.answer;
  Json list = Json::array();
  // Where the window system lists no windows (natively on Wayland) there is nothing to find.
  if (!ctx.services.windows) return list;
  Result<std::vector<OpenWindow>> all = ctx.services.windows->list();
  if (!all) return make_error(all.error());
  const ranking::Learnt learnt = learnt_for(ctx, query.text);
  for (const services::FoundWindow& f :
       services::match_windows(all.value(), query.text, services::kMaxWindowResults, learnt)) {
    const OpenWindow& w = f.window;
    list.push_back(Json{{"id", std::to_string(w.id)},
                        {"title", w.title},
                        {"program", w.program},
                        {"icon", ctx.services.windows->icon(w.id)},
                        {"rank", rank_json(f.rank, f.choice_key)}});
  }
  return list;
}
}  // namespace
// Serial: reading every window's properties waits for the X server.
extern const CommandDef search_windows{"search_windows", kArgs, Mode::Serial, body};
}  // namespace zb::commands
