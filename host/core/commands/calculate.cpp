// "calculate": the answer of a calculation or unit conversion typed into the search box, as
// {"result": "4"}, or {"result": null} when the text is no calculation.
#include "bridge/command.hpp"
#include "services/calculation.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"text", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> text = services::validate_calc_text(args.text(0));
  if (!text) return make_error(std::string(services::kInvalidCalcText));
  // Ordinary words never reach the library, so it is loaded only once a calculation is typed.
  if (!services::looks_like_calculation(*text)) return Json{{"result", nullptr}};
  if (!ctx.services.calculator) return make_error(std::string(services::kCalcUnavailable));
  const Result<std::optional<std::string>> answer = ctx.services.calculator->calculate(*text, ctx.asked);
  if (!answer) return make_error(answer.error());
  if (!answer.value()) return Json{{"result", nullptr}};
  return Json{{"result", *answer.value()}};
}
}  // namespace
// Latest: a calculation may take its whole time limit and must not hold the user-interface
// thread, nor wait behind the weather's or the suggestions' requests on the pool; the person
// reads only the answer to what the box holds now, so one typed past is dropped unrun.
extern const CommandDef calculate{"calculate", kArgs, Mode::Latest, body};
}  // namespace zb::commands
