// "get_weather": the current weather of a city from the weather service's "j1" answer, or, when
// that service gives none, from a place search and a forecast at the place found. The host asks
// both, so the page itself talks to no one.
#include "bridge/command.hpp"
#include "services/http_status.hpp"
#include "services/unavailable.hpp"
#include "services/weather.hpp"
#include "text/text.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"city", ArgKind::Text}};

// The JSON body of a 2xx answer to `url`, or the error text the page is shown.
Result<Json> fetch_json(HttpClient& client, const std::string& url) {
  const Result<HttpResponse> answer = client.get(url);
  if (!answer) return make_error(std::string(services::kNetworkErrorPrefix) + answer.error());
  const HttpResponse& response = answer.value();
  if (response.status < 200 || response.status > 299) return make_error(services::http_status_text(response.status));
  if (response.body_error) return make_error(std::string(services::kJsonErrorPrefix) + *response.body_error);
  try {
    return Json::parse(response.body);
  } catch (const Json::exception& e) {
    return make_error(std::string(services::kJsonErrorPrefix) + e.what());
  }
}

// The second source; nothing when it cannot tell either.
std::optional<Json> from_fallback(HttpClient& client, const WeatherSettings& settings, std::string_view city) {
  const Result<Json> places = fetch_json(client, services::geocoding_url(settings.geocoding_base_url, city));
  if (!places) return std::nullopt;
  const std::optional<services::Place> place = services::extract_place(places.value());
  if (!place) return std::nullopt;
  const Result<Json> forecast = fetch_json(client, services::forecast_url(settings.forecast_base_url, *place));
  if (!forecast) return std::nullopt;
  return services::extract_forecast(forecast.value(), *place, city);
}

Answer body(const Args& args, CommandContext& ctx) {
  const std::string_view city = text::trim_unicode_ws(args.text(0));
  if (city.size() > services::kMaxCityBytes) return make_error(std::string(services::kCityTooLong));
  const std::string url = services::weather_url(ctx.services.weather.base_url, city);

  // The state's lock is held only for this copy; the request runs without it.
  const std::shared_ptr<HttpClient> client = ctx.state.http_client();
  if (!client) return make_error(std::string(services::kNetworkErrorPrefix) + std::string(services::kNoHttpClient));

  const Result<Json> answer = fetch_json(*client, url);
  // Any JSON shape is an answer: what is missing takes its fallback.
  if (answer) return services::extract_weather(answer.value());
  if (std::optional<Json> report = from_fallback(*client, ctx.services.weather, city)) return std::move(*report);
  // The first source's failure is the one worth telling.
  return make_error(answer.error());
}
}  // namespace
extern const CommandDef get_weather{"get_weather", kArgs, Mode::Async, body};
}  // namespace zb::commands
