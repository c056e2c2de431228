// "get_weather": the current weather of a city from the weather service's "j1" answer.
#include "bridge/command.hpp"
#include "services/http_status.hpp"
#include "services/unavailable.hpp"
#include "services/weather.hpp"
#include "text/text.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"city", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::string_view city = text::trim_unicode_ws(args.text(0));
  const std::string url = services::weather_url(ctx.services.weather.base_url, city);

  // The state's lock is held only for this copy; the request runs without it.
  const std::shared_ptr<HttpClient> client = ctx.state.http_client();
  if (!client) return make_error(std::string(services::kNetworkErrorPrefix) + std::string(services::kNoHttpClient));

  const Result<HttpResponse> answer = client->get(url);
  if (!answer) return make_error(std::string(services::kNetworkErrorPrefix) + answer.error());
  const HttpResponse& response = answer.value();
  if (response.status < 200 || response.status > 299) return make_error(services::http_status_text(response.status));
  if (response.body_error) return make_error(std::string(services::kJsonErrorPrefix) + *response.body_error);

  Json parsed;
  try {
    parsed = Json::parse(response.body);
  } catch (const Json::exception& e) {
    return make_error(std::string(services::kJsonErrorPrefix) + e.what());
  }
  // Any JSON shape is an answer: what is missing takes its fallback.
  return services::extract_weather(parsed);
}
}  // namespace
extern const CommandDef get_weather{"get_weather", kArgs, Mode::Async, body};
}  // namespace zb::commands
