// "set_window_colour": the colour the calling window shows where its page has not painted yet.
// A page's own theme colour reaches the shell only once the page has rendered in a shown
// window, too late for the first frame after showing; the page names it here while hidden.
#include "bridge/command.hpp"
#include "window/page_colour.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"colour", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<Colour> colour = window::parse_page_colour(args.text(0));
  if (!colour) return make_error(std::string(window::kInvalidColour));
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  if (Status st = w->set_page_colour(*colour); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef set_window_colour{"set_window_colour", kArgs, Mode::Sync, body};
}  // namespace zb::commands
