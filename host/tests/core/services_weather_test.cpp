// The weather request address, the status text, the reading of the "j1" answer and the
// command's order of failures.
#include <gtest/gtest.h>

#include <string>

#include "fakes/services_harness.hpp"
#include "services/http_status.hpp"
#include "services/weather.hpp"

namespace zb {
namespace {

// The tests compare whole strings, so the trailing U+FE0F, the variation selector that asks for
// the emoji form, is part of the expected icon. The cloud-and-sun icon is expected without one.
const std::string kSun = "\u2600\uFE0F";
const std::string kCloudSun = "\u26C5";
const std::string kFog = "\U0001F32B\uFE0F";
const std::string kRainSun = "\U0001F326\uFE0F";

// --- the address ---------------------------------------------------------------------------

struct UrlCase {
  // Becomes the last part of the test's name through the lambda given to the suite. GoogleTest
  // accepts only ASCII letters, digits and underscores there, and two cases with the same label
  // would clash.
  const char* label;
  const char* base;
  std::string city;
  const char* url;
};

class WeatherUrl : public ::testing::TestWithParam<UrlCase> {};

// The whole address is compared, not just the city, so a delimiter that slipped through unescaped,
// a doubled slash or a lost "?format=j1" would fail here too.
TEST_P(WeatherUrl, CityIsExactlyOnePathSegment) {
  EXPECT_EQ(services::weather_url(GetParam().base, GetParam().city), GetParam().url);
}

// A "%" in the city is itself escaped: "%2F..%2F" goes out as "%252F..%252F", so the service
// decodes it back to the typed text and not to slashes. Dots are escaped only when they are the
// whole name: ".." gives "%2E%2E", while "St. Louis" keeps its dot. Characters such as "=", "&"
// and "," stay as they are in a path, which differs from the query value built for the second
// source.
INSTANTIATE_TEST_SUITE_P(
    Services, WeatherUrl,
    ::testing::Values(
        UrlCase{"plain", "https://wttr.in", "Paris", "https://wttr.in/Paris?format=j1"},
        UrlCase{"inner_blank", "https://wttr.in", "New York", "https://wttr.in/New%20York?format=j1"},
        UrlCase{"non_ascii_as_utf8", "https://wttr.in", "S\u00e3o Paulo", "https://wttr.in/S%C3%A3o%20Paulo?format=j1"},
        UrlCase{"cjk", "https://wttr.in", "\u6771\u4eac", "https://wttr.in/%E6%9D%B1%E4%BA%AC?format=j1"},
        UrlCase{"slash_cannot_add_a_segment", "https://wttr.in", "a/b", "https://wttr.in/a%2Fb?format=j1"},
        UrlCase{"backslash_cannot_add_a_segment", "https://wttr.in", "a\\b", "https://wttr.in/a%5Cb?format=j1"},
        UrlCase{"question_mark_cannot_start_a_query", "https://wttr.in", "x?format=png",
                "https://wttr.in/x%3Fformat=png?format=j1"},
        UrlCase{"hash_cannot_cut_the_query", "https://wttr.in", "x#", "https://wttr.in/x%23?format=j1"},
        UrlCase{"percent_cannot_smuggle_an_escape", "https://wttr.in", "%2F..%2F", "https://wttr.in/%252F..%252F?format=j1"},
        UrlCase{"dot_dot_cannot_climb", "https://wttr.in", "..", "https://wttr.in/%2E%2E?format=j1"},
        UrlCase{"single_dot", "https://wttr.in", ".", "https://wttr.in/%2E?format=j1"},
        UrlCase{"dots_inside_a_name_stay", "https://wttr.in", "St. Louis", "https://wttr.in/St.%20Louis?format=j1"},
        UrlCase{"controls_and_markup", "https://wttr.in", "a\t<b>\"`{}", "https://wttr.in/a%09%3Cb%3E%22%60%7B%7D?format=j1"},
        UrlCase{"plain_punctuation_kept", "https://wttr.in", "~Saint-Denis_(R\u00e9union),@:;!$&'*+=",
                "https://wttr.in/~Saint-Denis_(R%C3%A9union),@:;!$&'*+=?format=j1"},
        UrlCase{"empty_city", "https://wttr.in", "", "https://wttr.in/?format=j1"},
        UrlCase{"base_with_trailing_slash", "http://127.0.0.1:8080/", "Lyon", "http://127.0.0.1:8080/Lyon?format=j1"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// --- the status text -----------------------------------------------------------------------

TEST(HttpStatusText, CanonicalPhraseOrUnknown) {
  // The phrase is compared word for word, so an older wording such as "Payload Too Large" for 413
  // would fail. The last four codes have no phrase and must give the fixed placeholder with the
  // number still in front, whether they lie inside the usual ranges (306, 420, 599) or beyond them
  // (999).
  const std::pair<long, const char*> cases[] = {
      {503, "http 503 Service Unavailable"},
      {404, "http 404 Not Found"},
      {301, "http 301 Moved Permanently"},
      {413, "http 413 Content Too Large"},
      {418, "http 418 I'm a teapot"},
      {422, "http 422 Unprocessable Content"},
      {425, "http 425 Too Early"},
      {429, "http 429 Too Many Requests"},
      {451, "http 451 Unavailable For Legal Reasons"},
      {511, "http 511 Network Authentication Required"},
      {103, "http 103 Early Hints"},
      {306, "http 306 <unknown status code>"},
      {420, "http 420 <unknown status code>"},
      {599, "http 599 <unknown status code>"},
      {999, "http 999 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(services::http_status_text(code), text);
}

// --- reading the answer --------------------------------------------------------------------

const char* const kFullAnswer = R"({
  "current_condition": [{"temp_C": "7", "weatherCode": "116",
                         "weatherDesc": [{"value": "Partly cloudy"}], "humidity": "81"}],
  "nearest_area": [{"areaName": [{"value": "Lyon"}], "country": [{"value": "France"}]}],
  "weather": []
})";

// One answer text and the four strings the record must hold for it. The temperature is text, as in
// the answer, so "--" can stand in the same field when there is no reading.
struct ExtractCase {
  const char* label;
  std::string answer;
  const char* temp;
  const char* condition;
  const char* city;
  std::string icon;
};

class ExtractWeather : public ::testing::TestWithParam<ExtractCase> {};

// No case may throw or yield an error: any JSON that parses, even a bare string, has to give a
// complete record, with defaults where a value can't be read.
TEST_P(ExtractWeather, EveryShapeGivesARecord) {
  const ExtractCase& c = GetParam();
  const Json report = services::extract_weather(Json::parse(c.answer));
  // Each inner pair starts with a string, so the list becomes a JSON object and not an array of
  // arrays. The order written here is the order the command has to answer in.
  const Json expected = {{"temp", c.temp}, {"condition", c.condition}, {"city", c.city}, {"icon", c.icon}};
  // The dumped texts are compared because comparing the values might not notice a change in key
  // order. On failure the two texts are also printed in full.
  EXPECT_EQ(report.dump(), expected.dump()) << "values and key order";
}

// The argument is pasted in as raw JSON, so the caller decides its type: R"("113")" brings its own
// quotes and gives a string, while "248" gives a number.
std::string with_code(const char* code_json) {
  return std::string(R"({"current_condition":[{"weatherCode":)") + code_json + "}]}";
}

// The defaults are "--" for temperature and city, "Clear" for the condition and code 113 for the
// icon. A code that isn't a string counts as absent, so the number 248 gives the sun and not the
// fog. A string that matches no known code is different: "2481" and " 113" both give the rain
// icon, which shows that codes are matched whole and untrimmed. Only the first element of an array
// is read: with [5, {"temp_C": "9"}] the 9 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Services, ExtractWeather,
    ::testing::Values(
        ExtractCase{"full_answer", kFullAnswer, "7", "Partly cloudy", "Lyon", kCloudSun},
        ExtractCase{"empty_current_condition", R"({"current_condition":[],"nearest_area":[{"areaName":[{"value":"Lyon"}]}]})",
                    "--", "Clear", "Lyon", kSun},
        ExtractCase{"root_is_an_array", R"([{"current_condition":[{"temp_C":"7"}]}])", "--", "Clear", "--", kSun},
        ExtractCase{"root_is_a_string", R"("sunny")", "--", "Clear", "--", kSun},
        ExtractCase{"missing_nearest_area", R"({"current_condition":[{"temp_C":"-3","weatherDesc":[{"value":"Snow"}]}]})",
                    "-3", "Snow", "--", kSun},
        ExtractCase{"numeric_temp_counts_as_missing", R"({"current_condition":[{"temp_C":7}]})", "--", "Clear", "--", kSun},
        ExtractCase{"null_and_bool_count_as_missing",
                    R"({"current_condition":[{"temp_C":null,"weatherDesc":[{"value":true}]}],"nearest_area":[{"areaName":[{"value":null}]}]})",
                    "--", "Clear", "--", kSun},
        ExtractCase{"current_condition_object_not_array", R"({"current_condition":{"temp_C":"7"}})", "--", "Clear", "--", kSun},
        ExtractCase{"desc_array_empty", R"({"current_condition":[{"weatherDesc":[]}]})", "--", "Clear", "--", kSun},
        ExtractCase{"only_first_elements_read",
                    R"({"current_condition":[5,{"temp_C":"9"}],"nearest_area":[{"areaName":[{"x":"A"},{"value":"B"}]}]})",
                    "--", "Clear", "--", kSun},
        ExtractCase{"strings_copied_as_they_are", R"({"current_condition":[{"temp_C":" +12 ","weatherDesc":[{"value":""}]}]})",
                    " +12 ", "", "--", kSun},
        ExtractCase{"code_113", with_code(R"("113")"), "--", "Clear", "--", kSun},
        ExtractCase{"code_119", with_code(R"("119")"), "--", "Clear", "--", kCloudSun},
        ExtractCase{"code_122", with_code(R"("122")"), "--", "Clear", "--", kCloudSun},
        ExtractCase{"code_143", with_code(R"("143")"), "--", "Clear", "--", kFog},
        ExtractCase{"code_248", with_code(R"("248")"), "--", "Clear", "--", kFog},
        ExtractCase{"code_260", with_code(R"("260")"), "--", "Clear", "--", kFog},
        ExtractCase{"code_263", with_code(R"("263")"), "--", "Clear", "--", kRainSun},
        ExtractCase{"code_2481", with_code(R"("2481")"), "--", "Clear", "--", kRainSun},
        ExtractCase{"code_with_blank", with_code(R"(" 113")"), "--", "Clear", "--", kRainSun},
        ExtractCase{"code_empty", with_code(R"("")"), "--", "Clear", "--", kRainSun},
        ExtractCase{"numeric_code_reads_as_113", with_code("248"), "--", "Clear", "--", kSun}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// --- the command ---------------------------------------------------------------------------

TEST(GetWeatherCommand, TrimsTheCityAndAnswersTheRecord) {
  // The city is trimmed before it goes into the address, so the tab and line break around it leave
  // no escapes and only the inner blank becomes "%20". The city in the record comes from the
  // service's answer, which is why "Lyon" is expected although "New York" was asked for.
  fakes::ServicesHarness h;
  h.http->answer = HttpResponse{200, kFullAnswer, std::nullopt};
  const Answer a = h.call("get_weather", {{"city", " \tNew York\n"}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value().dump(),
            R"({"temp":"7","condition":"Partly cloudy","city":"Lyon","icon":")" + kCloudSun + "\"}");
  // Comparing the whole list also proves that a usable first answer leads to exactly one request,
  // so the second source is left alone.
  EXPECT_EQ(h.http->urls, std::vector<std::string>{"http://weather.test/New%20York?format=j1"});
}

struct FailureCase {
  const char* label;
  // Holds one of two kinds of trouble: an error in place of a response, when no answer head came,
  // or a response whose third member tells what went wrong while its body was being read.
  Result<HttpResponse> answer;
  std::string error;  // exact, or a prefix when `prefix_only`
  // Set for texts that the JSON parser itself refuses: what follows "json: " is the parser's own
  // wording, which these tests don't pin down.
  bool prefix_only = false;
};

class GetWeatherFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GetWeatherFailure, AnswersTheRightKindOfError) {
  const FailureCase& c = GetParam();
  fakes::ServicesHarness h;
  h.http->answer = c.answer;
  const Answer a = h.call("get_weather", {{"city", "Lyon"}});
  // Has to be an ASSERT: the lines below read the error, which a successful answer doesn't have.
  ASSERT_FALSE(a.ok());
  // With a start position of 0, rfind can match only at index 0, so this is a "starts with" check.
  // The full error is printed when it fails.
  if (c.prefix_only)
    EXPECT_EQ(a.error().rfind(c.error, 0), 0u) << a.error();
  else
    EXPECT_EQ(a.error(), c.error);
}

// The cases fix the order of the checks: no response at all, then the status, then trouble with
// the body, then the parsing. A 503 whose body also stalled is therefore reported as a 503. The
// statuses 199 and 300 sit just outside the success range and are refused although their body is a
// full, valid answer. In the last case the body "{}" would parse, yet the reading error wins.
INSTANTIATE_TEST_SUITE_P(
    Services, GetWeatherFailure,
    ::testing::Values(
        FailureCase{"no_answer_head", make_error("Timeout was reached"), "réseau: Timeout was reached"},
        FailureCase{"status_503", HttpResponse{503, "", std::nullopt}, "http 503 Service Unavailable"},
        FailureCase{"status_before_body_trouble", HttpResponse{503, "", "stalled"}, "http 503 Service Unavailable"},
        FailureCase{"status_300", HttpResponse{300, kFullAnswer, std::nullopt}, "http 300 Multiple Choices"},
        FailureCase{"status_199", HttpResponse{199, kFullAnswer, std::nullopt}, "http 199 <unknown status code>"},
        FailureCase{"html_body", HttpResponse{200, "<!doctype html><p>hi</p>", std::nullopt}, "json: ", true},
        FailureCase{"empty_body", HttpResponse{200, "", std::nullopt}, "json: ", true},
        FailureCase{"truncated_json", HttpResponse{200, R"({"current_condition":[)", std::nullopt}, "json: ", true},
        FailureCase{"body_unreadable", HttpResponse{200, "{}", "corps trop long"}, "json: corps trop long"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The bound is in bytes and applies to the trimmed name. The accepted call comes first, so that
// the request count has a known value to stay at.
TEST(GetWeatherCommand, ACityOverTheBoundIsRefusedBeforeAnyRequest) {
  fakes::ServicesHarness h;
  h.http->answer = HttpResponse{200, kFullAnswer, std::nullopt};
  const std::string at_bound(services::kMaxCityBytes, 'a');
  // Four blanks more than the bound are sent, yet the call succeeds, so trimming has to come
  // before the length check.
  EXPECT_TRUE(h.call("get_weather", {{"city", "  " + at_bound + "  "}}).ok()) << "blanks around are not counted";
  ASSERT_EQ(h.http->urls.size(), 1u);
  // One byte over the bound, then 3 MiB, then 201 bytes of which the first 100 are UTF-8 lead
  // bytes without their continuation. The last one must give the same "too long" error, so
  // malformed text doesn't change which refusal is told.
  for (const std::string& city : {at_bound + "a", std::string(3 << 20, 'x'), std::string(100, '\xC3') + std::string(101, 'a')}) {
    const Answer a = h.call("get_weather", {{"city", city}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), services::kCityTooLong);
  }
  EXPECT_EQ(h.http->urls.size(), 1u) << "no request left for a refused city";
}

// 299 is the upper edge of the success range; the failure table holds 300, its neighbour on the
// other side. A check for exactly 200 would fail here.
TEST(GetWeatherCommand, AnySuccessStatusReadsTheBody) {
  fakes::ServicesHarness h;
  h.http->answer = HttpResponse{299, R"({"current_condition":[{"temp_C":"1"}]})", std::nullopt};
  const Answer a = h.call("get_weather", {{"city", "Lyon"}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value()["temp"], "1");
}

TEST(GetWeatherCommand, UsesTheConfiguredServiceAndNeedsAClient) {
  fakes::ServicesHarness h;
  // Changed after the harness is built and before the call, so the command has to take the address
  // from the settings when it runs and not from a copy made earlier.
  h.services.weather.base_url = "https://weather.example";
  ASSERT_TRUE(h.call("get_weather", {{"city", "Lyon"}}).ok());
  EXPECT_EQ(h.http->urls.back(), "https://weather.example/Lyon?format=j1");

  // A state without an HTTP client. The second harness only lends its shell, services and task
  // queue; the dispatcher under test is built by hand so that it gets this state instead of the
  // harness's own.
  AppState no_client{nullptr};
  fakes::ServicesHarness h2;
  Dispatcher d(all_commands(), h2.shell, no_client, h2.services, h2.tasks);
  std::optional<Answer> answer;
  // The answer arrives through a callback, so it is kept in an optional, and the queued tasks are
  // run before it is read. The check after that tells a callback that never came from one that
  // brought a success.
  d.dispatch("get_weather", {{"city", "Lyon"}}, "main", [&](Answer a) { answer = std::move(a); });
  h2.tasks.run_all();
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error(), "réseau: client HTTP indisponible");
}


// --- the second source ---------------------------------------------------------------------

namespace second_source {

TEST(WeatherFallback, TheCityIsOneQueryValueAndTheCoordinatesAreTheHostsOwnNumbers) {
  EXPECT_EQ(services::geocoding_url("https://geo.test/", "Saint-Denis&count=99#x"),
            "https://geo.test/v1/search?name=Saint-Denis%26count%3D99%23x&count=1&language=en&format=json");
  EXPECT_EQ(services::geocoding_url("https://geo.test", "S\u00e3o Paulo"),
            "https://geo.test/v1/search?name=S%C3%A3o%20Paulo&count=1&language=en&format=json");
  EXPECT_EQ(services::forecast_url("https://fc.test", services::Place{"Lyon", 45.75, -4.85}),
            "https://fc.test/v1/forecast?latitude=45.7500&longitude=-4.8500"
            "&current=temperature_2m,weather_code&timezone=auto&forecast_days=1");
}

TEST(WeatherFallback, OnlyAPlaceWithCoordinatesInRangeIsTaken) {
  struct Case {
    const char* what;
    const char* answer;
    bool found;
  };
  const Case cases[] = {
      {"a place", R"({"results":[{"name":"Lyon","latitude":45.75,"longitude":4.85}]})", true},
      {"a place without a name", R"({"results":[{"latitude":0,"longitude":0}]})", true},
      {"no results", R"({"generationtime_ms":0.2})", false},
      {"empty results", R"({"results":[]})", false},
      {"latitude as text, as a URL would splice it", R"({"results":[{"latitude":"1&x=2","longitude":4}]})", false},
      {"latitude out of range", R"({"results":[{"latitude":91,"longitude":4}]})", false},
      {"longitude out of range", R"({"results":[{"latitude":1,"longitude":-180.5}]})", false},
      {"huge number", R"({"results":[{"latitude":1e308,"longitude":4}]})", false},
      {"not an object", R"([1,2])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(services::extract_place(Json::parse(c.answer)).has_value(), c.found) << c.what;
}

TEST(WeatherFallback, TheForecastGivesTheSameRecordAsTheFirstSource) {
  struct Case {
    const char* what;
    const char* answer;
    const char* temp;  // nullptr: no record
    const char* condition;
    std::string icon;
  };
  // Halves round towards plus infinity: 12.5 gives "13" and -2.5 gives "-2", where std::round
  // would give -3. A small negative such as -0.4 has to come out as "0" without a sign. The
  // condition is the weather code written as text, empty when there is none. An unknown code and
  // an absent one share the same icon, but a record without a temperature is no record at all.
  const Case cases[] = {
      {"sun", R"({"current":{"temperature_2m":12.4,"weather_code":0}})", "12", "0", "\u2600\uFE0F"},
      {"a half goes up", R"({"current":{"temperature_2m":12.5,"weather_code":3}})", "13", "3", "\u2601\uFE0F"},
      {"a negative half goes up too", R"({"current":{"temperature_2m":-2.5,"weather_code":95}})", "-2", "95",
       "\u26C8\uFE0F"},
      {"no minus zero", R"({"current":{"temperature_2m":-0.4,"weather_code":61}})", "0", "61", "\U0001F327\uFE0F"},
      {"an unknown code", R"({"current":{"temperature_2m":5,"weather_code":42}})", "5", "42", "\U0001F321\uFE0F"},
      {"no code", R"({"current":{"temperature_2m":5}})", "5", "", "\U0001F321\uFE0F"},
      {"no temperature", R"({"current":{"weather_code":0}})", nullptr, "", ""},
      {"a null temperature", R"({"current":{"temperature_2m":null}})", nullptr, "", ""},
      {"no current weather", R"({})", nullptr, "", ""},
  };
  const services::Place place{"Lyon", 45.75, 4.85};
  for (const Case& c : cases) {
    const std::optional<Json> report = services::extract_forecast(Json::parse(c.answer), place, "lyon");
    // Stops the test on a mismatch, so past this line an empty report is one the case expected and
    // the loop can go on to the next.
    ASSERT_EQ(report.has_value(), c.temp != nullptr) << c.what;
    if (!report) continue;
    EXPECT_EQ((*report)["temp"], c.temp) << c.what;
    EXPECT_EQ((*report)["condition"], c.condition) << c.what;
    EXPECT_EQ((*report)["icon"], c.icon) << c.what;
    EXPECT_EQ((*report)["city"], "Lyon") << c.what;
  }
  // The place's own name is preferred, as in the cases above where "Lyon" wins over the typed
  // "lyon". Only an empty name falls back to what was typed.
  EXPECT_EQ((*services::extract_forecast(Json::parse(R"({"current":{"temperature_2m":1}})"), services::Place{"", 1, 1},
                                         "lyon"))["city"],
            "lyon")
      << "a place without a name is called as asked";
}

// Answers by address prefix, one stored result for each of the three services. The defaults make
// the first source fail with 503 and the other two succeed, so a test replaces only the part it is
// about.
struct FallbackHarness : fakes::ServicesHarness {
  Result<HttpResponse> first = HttpResponse{503, "", std::nullopt};
  Result<HttpResponse> places =
      HttpResponse{200, R"({"results":[{"name":"Lyon","latitude":45.75,"longitude":4.85}]})", std::nullopt};
  Result<HttpResponse> forecast =
      HttpResponse{200, R"({"current":{"temperature_2m":7.6,"weather_code":2}})", std::nullopt};
  FallbackHarness() {
    services.weather.geocoding_base_url = "http://geo.test";
    services.weather.forecast_base_url = "http://forecast.test";
    // The lambda captures this and reads the members at the time of each request, so results
    // assigned after construction are used. It also means the harness must stay where it was
    // built: a copy's lambda would still read the original.
    http->respond = [this](const std::string& url) {
      if (url.starts_with("http://geo.test/")) return places;
      if (url.starts_with("http://forecast.test/")) return forecast;
      return first;
    };
  }
};

// The stored 7.6 degrees round to "8" and code 2 gives the same icon as the first source's partly
// cloudy. The list of addresses fixes the order: first source, place search, then the forecast
// with the coordinates that the search returned.
TEST(GetWeatherCommand, AsksTheSecondSourceWhenTheFirstGivesNoAnswer) {
  FallbackHarness h;
  const Answer a = h.call("get_weather", {{"city", " Lyon "}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value().dump(), R"({"temp":"8","condition":"2","city":"Lyon","icon":")" + kCloudSun + "\"}");
  EXPECT_EQ(h.http->urls, (std::vector<std::string>{
                              "http://weather.test/Lyon?format=j1",
                              "http://geo.test/v1/search?name=Lyon&count=1&language=en&format=json",
                              "http://forecast.test/v1/forecast?latitude=45.7500&longitude=4.8500"
                              "&current=temperature_2m,weather_code&timezone=auto&forecast_days=1",
                          }));
  // Each request within the client's own bounds, as the first one.
  for (const RequestLimits& l : h.http->limits) EXPECT_EQ(l.timeout_ms, 0);
}

TEST(GetWeatherCommand, WhenBothSourcesFailTheFirstOnesErrorIsTold) {
  struct Case {
    const char* what;
    Result<HttpResponse> places;
    Result<HttpResponse> forecast;
    // Shows how far the chain got: 2 when it ended at the place search, 3 when the forecast was
    // asked as well.
    std::size_t requests;
  };
  const Case cases[] = {
      {"the place search fails", make_error("Timeout was reached"), HttpResponse{200, "{}", std::nullopt}, 2},
      {"no place found", HttpResponse{200, R"({"results":[]})", std::nullopt}, HttpResponse{200, "{}", std::nullopt}, 2},
      {"the forecast fails", HttpResponse{200, R"({"results":[{"latitude":1,"longitude":2}]})", std::nullopt},
       HttpResponse{500, "", std::nullopt}, 3},
      {"the forecast has no temperature", HttpResponse{200, R"({"results":[{"latitude":1,"longitude":2}]})", std::nullopt},
       HttpResponse{200, R"({"current":{}})", std::nullopt}, 3},
  };
  for (const Case& c : cases) {
    // A new harness for each case, because the recorded addresses add up and would spoil the
    // count.
    FallbackHarness h;
    h.places = c.places;
    h.forecast = c.forecast;
    const Answer a = h.call("get_weather", {{"city", "Lyon"}});
    ASSERT_FALSE(a.ok()) << c.what;
    EXPECT_EQ(a.error(), "http 503 Service Unavailable") << c.what;
    EXPECT_EQ(h.http->urls.size(), c.requests) << c.what;
  }
}

}  // namespace second_source

}  // namespace
}  // namespace zb
