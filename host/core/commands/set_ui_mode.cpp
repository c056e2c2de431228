// "set_ui_mode": sizes and places the calling window for the bar view or one of the two panels,
// measured on the monitor the window is on.
#include "bridge/command.hpp"
#include "window/geometry.hpp"
#include "window/results_panel.hpp"
#include "window/position_store.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"mode", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::string& mode_text = args.text(0);
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  if (Status st = window::forget_results(*w, ctx.state); !st) return make_error(st.error());

  const Result<window::Area> area = window::monitor_area(*w);
  if (!area) return make_error(area.error());

  const std::optional<window::UiMode> mode = window::parse_ui_mode(mode_text);
  if (!mode) return make_error(std::string(window::kUnknownMode));

  Status placed;
  if (*mode == window::UiMode::Bar) {
    // The stored place is snapped now rather than when saved, so a bar dragged to another
    // monitor or a changed resolution still lands on an edge of this monitor.
    const window::Point stored = window::read_bar_position(ctx.services.files);
    placed = window::resize_and_move(*w, window::bar_size(area.value()),
                                     window::snap_to_edges(stored, area.value()));
  } else {
    const window::Size size = window::panel_size(*mode, area.value());
    placed = window::resize_and_move(*w, size, window::centred(size, area.value()));
  }
  if (!placed) return make_error(placed.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef set_ui_mode{"set_ui_mode", kArgs, Mode::Sync, body};
}  // namespace zb::commands
