// "open_url": hands a plain web address to the desktop's default browser.
#include "bridge/command.hpp"
#include "services/unavailable.hpp"
#include "services/url_check.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"url", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const Result<std::string> url = services::check_open_url(args.text(0));
  if (!url) return make_error(url.error());

  if (!ctx.services.opener) return make_error(std::string(services::kNoOpener));
  if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
  // Returns once the desktop accepted or refused; the browser itself is not waited for.
  if (Status st = ctx.services.opener->open(url.value()); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef open_url{"open_url", kArgs, Mode::Sync, body};
}  // namespace zb::commands
