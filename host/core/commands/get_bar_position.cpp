// "get_bar_position": the stored bar position, (0, 0) when nothing usable is stored.
#include "bridge/command.hpp"
#include "window/position_store.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  const window::Point p = window::read_bar_position(ctx.services.files);
  Json out = Json::object();
  out["x"] = p.x;
  out["y"] = p.y;
  return out;
}
}  // namespace
extern const CommandDef get_bar_position{"get_bar_position", {}, Mode::Sync, body};
}  // namespace zb::commands
