// "get_suggestions": completions of a typed text from the suggestion service of a built-in
// site, read from that service's answer form.
#include "bridge/command.hpp"
#include "services/http_status.hpp"
#include "services/suggestions.hpp"
#include "services/unavailable.hpp"
#include "services/weather.hpp"
#include "text/text.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"site", ArgKind::Text}, {"text", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const services::SuggestProvider* provider = services::find_suggest_provider(args.text(0));
  if (!provider) return make_error(std::string(services::kNoSuggestProvider));
  const std::string_view text = text::trim_unicode_ws(args.text(1));
  if (text.size() > services::kMaxSuggestTextBytes) return make_error(std::string(services::kSuggestTextTooLong));
  // Nothing typed, nothing to complete: no request leaves.
  if (text.empty()) return Json::array();
  const std::string url = services::suggest_url(*provider, ctx.services.suggest.base_url, text);

  // The state's lock is held only for this copy; the request runs without it.
  const std::shared_ptr<HttpClient> client = ctx.state.http_client();
  if (!client) return make_error(std::string(services::kNetworkErrorPrefix) + std::string(services::kNoHttpClient));

  const Result<HttpResponse> answer = client->get(url, services::kSuggestLimits);
  if (!answer) return make_error(std::string(services::kNetworkErrorPrefix) + answer.error());
  const HttpResponse& response = answer.value();
  if (response.status < 200 || response.status > 299) return make_error(services::http_status_text(response.status));
  if (response.body_error) return make_error(std::string(services::kNetworkErrorPrefix) + *response.body_error);

  Result<std::vector<std::string>> list = services::read_suggestions(provider->form, response.body);
  if (!list) return make_error(list.error());
  Json out = Json::array();
  for (std::string& s : list.value()) out.push_back(std::move(s));
  return out;
}
}  // namespace
// Async, like the weather: a request may take its whole time limit and must not hold the
// user-interface thread.
extern const CommandDef get_suggestions{"get_suggestions", kArgs, Mode::Async, body};
}  // namespace zb::commands
