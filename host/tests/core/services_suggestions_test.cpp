// Search suggestions: the request address of each provider, the reading of each answer form,
// and the command's order of checks and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/services_harness.hpp"
#include "services/suggestions.hpp"

namespace zb {
namespace {

using services::SuggestForm;
using List = std::vector<std::string>;

// --- the address ---------------------------------------------------------------------------

TEST(SuggestUrl, EachProviderTakesTheTextAsItsLastEncodedParameter) {
  const std::pair<const char*, const char*> cases[] = {
      {"google", "https://suggestqueries.google.com/complete/search?client=firefox&q=a%20b%26c%3Dd%23e"},
      {"bing", "https://api.bing.com/osjson.aspx?query=a%20b%26c%3Dd%23e"},
      {"duckduckgo", "https://duckduckgo.com/ac/?q=a%20b%26c%3Dd%23e"},
      {"youtube", "https://suggestqueries.google.com/complete/search?client=youtube&ds=yt&q=a%20b%26c%3Dd%23e"},
      {"amazon", "https://completion.amazon.com/api/2017/suggestions?mid=ATVPDKIKX0DER&alias=aps&prefix=a%20b%26c%3Dd%23e"},
  };
  ASSERT_EQ(services::suggest_providers().size(), std::size(cases));
  for (const auto& [site, url] : cases) {
    const services::SuggestProvider* p = services::find_suggest_provider(site);
    ASSERT_NE(p, nullptr) << site;
    EXPECT_EQ(services::suggest_url(*p, "", "a b&c=d#e"), url);
  }
}

TEST(SuggestUrl, TheOverrideReplacesSchemeAndHostOnly) {
  const services::SuggestProvider* p = services::find_suggest_provider("bing");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(services::suggest_url(*p, "http://127.0.0.1:8080//", "x"), "http://127.0.0.1:8080/osjson.aspx?query=x");
}

TEST(SuggestUrl, EncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(services::encode_query_value("Az09-._~"), "Az09-._~");
  EXPECT_EQ(services::encode_query_value("caf\u00e9 +%/?"), "caf%C3%A9%20%2B%25%2F%3F");
  EXPECT_EQ(services::encode_query_value(std::string("a\0b", 3)), "a%00b");
}

TEST(SuggestProviders, SitesWithoutAServiceHaveNone) {
  for (const char* site : {"instagram", "facebook", "custom:1700000000000", "", "Google"})
    EXPECT_EQ(services::find_suggest_provider(site), nullptr) << site;
}

// --- reading the answers -------------------------------------------------------------------

struct ReadCase {
  const char* label;
  SuggestForm form;
  std::string body;
  List want;  // empty with `error` set: the reading fails with a text that begins with it
  const char* error = nullptr;
};

class ReadSuggestions : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSuggestions, ReadsTheFormOrRefusesIt) {
  const ReadCase& c = GetParam();
  const auto got = services::read_suggestions(c.form, c.body);
  if (c.error) {
    ASSERT_FALSE(got) << "answered " << got.value().size() << " suggestions";
    EXPECT_EQ(got.error().rfind(c.error, 0), 0u) << got.error();
  } else {
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got.value(), c.want);
  }
}

std::string eleven_open_search() {
  std::string body = R"(["x",[)";
  for (int i = 0; i < 11; ++i) body += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
  return body + "]]";
}

INSTANTIATE_TEST_SUITE_P(
    Services, ReadSuggestions,
    ::testing::Values(
        ReadCase{"open_search", SuggestForm::OpenSearch, R"(["cat",["cats","cat toys","catalogue"]])",
                 {"cats", "cat toys", "catalogue"}},
        ReadCase{"open_search_with_descriptions", SuggestForm::OpenSearch,
                 R"(["lyon",["Lyon","Lyon 2"],["city",""],["https://a/","https://b/"]])", {"Lyon", "Lyon 2"}},
        ReadCase{"open_search_skips_non_strings_blanks_controls_repeats", SuggestForm::OpenSearch,
                 R"(["a",[1,null,"  a b  ","",["x"],"\t","a\u0007b","a\u0085b","a b","\u00e9t\u00e9"]])",
                 {"a b", "\u00e9t\u00e9"}},
        // Direction overrides, isolates and marks, zero-width characters, the soft hyphen and the
        // byte-order mark are dropped; a row of nothing else is dropped whole.
        ReadCase{"open_search_drops_invisible_and_direction_controls", SuggestForm::OpenSearch,
                 R"(["a",["‮gnp.exe","pay​pal","⁦bank⁩‏","​‌‍﻿","ca­ts","؜x᠎⁠⁤‪‫‬‭"]])",
                 {"gnp.exe", "paypal", "bank", "cats", "x"}},
        ReadCase{"open_search_keeps_visible_neighbours", SuggestForm::OpenSearch,
                 R"(["a",["‐dash‑","  thin","⁥"]])", {"‐dash‑", "thin", "⁥"}},
        ReadCase{"open_search_drops_overlong", SuggestForm::OpenSearch,
                 "[\"a\",[\"" + std::string(201, 'a') + "\",\"" + std::string(200, 'b') + "\"]]", {std::string(200, 'b')}},
        ReadCase{"open_search_keeps_ten", SuggestForm::OpenSearch, eleven_open_search(),
                 {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}},
        ReadCase{"open_search_empty_list", SuggestForm::OpenSearch, R"(["zzqx",[]])", {}},
        ReadCase{"open_search_second_not_array", SuggestForm::OpenSearch, R"(["a","b"])", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"open_search_object_root", SuggestForm::OpenSearch, R"({"a":["b"]})", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"open_search_html", SuggestForm::OpenSearch, "<html><body>busy</body></html>", {}, "json: "},
        ReadCase{"open_search_cut_short", SuggestForm::OpenSearch, R"(["a",["ab","ac")", {}, "json: "},
        ReadCase{"phrase_list", SuggestForm::PhraseList, R"([{"phrase":"cats"},{"phrase":"cats movie"}])",
                 {"cats", "cats movie"}},
        ReadCase{"phrase_list_skips_other_shapes", SuggestForm::PhraseList,
                 R"([{"phrase":7},"cats",{"Phrase":"x"},[{"phrase":"y"}],{"phrase":"ok","score":1}])", {"ok"}},
        ReadCase{"phrase_list_object_root", SuggestForm::PhraseList, R"({"phrase":"cats"})", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"script_call", SuggestForm::ScriptCall,
                 R"(window.google.ac.h(["cats",[["cats",0,[512,433]],["cats funny",0,[512]],"bare"],{"k":1,"q":"x"}]))",
                 {"cats", "cats funny", "bare"}},
        ReadCase{"script_call_with_blanks_and_semicolon", SuggestForm::ScriptCall, " cb ( [\"a\",[[\"ab\"]]] ) ; \n", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"script_call_semicolon", SuggestForm::ScriptCall, "cb([\"a\",[[\"ab\"]]]);\n", {"ab"}},
        ReadCase{"script_call_skips_empty_and_odd_entries", SuggestForm::ScriptCall,
                 R"(f(["a",[[],[5,"x"],[null],{"0":"y"},["ok"]]]))", {"ok"}},
        ReadCase{"script_call_plain_json_refused", SuggestForm::ScriptCall, R"(["a",["ab"]])", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"script_call_no_name", SuggestForm::ScriptCall, R"((["a",["ab"]]))", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"script_call_two_calls", SuggestForm::ScriptCall, R"(f(["a",["b"]]);g(["a",["c"]]))", {}, "json: "},
        ReadCase{"script_call_bad_json_inside", SuggestForm::ScriptCall, "f([\"a\",[\"b\"]", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"value_objects", SuggestForm::ValueObjects,
                 R"({"alias":"aps","prefix":"ca","suggestions":[{"suggType":"KeywordSuggestion","value":"cat toys"},{"value":"candles"}]})",
                 {"cat toys", "candles"}},
        ReadCase{"value_objects_skips_other_shapes", SuggestForm::ValueObjects,
                 R"({"suggestions":[{"value":1},{"text":"x"},"y",{"value":"ok"}]})", {"ok"}},
        ReadCase{"value_objects_missing_list", SuggestForm::ValueObjects, R"({"results":[]})", {},
                 services::kUnexpectedSuggestForm.data()},
        ReadCase{"value_objects_array_root", SuggestForm::ValueObjects, R"([{"value":"x"}])", {},
                 services::kUnexpectedSuggestForm.data()}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// --- the command ---------------------------------------------------------------------------

TEST(GetSuggestionsCommand, AsksTheSitesProviderWithinTheLimitsAndAnswersTheList) {
  fakes::ServicesHarness h;
  h.http->answer = HttpResponse{200, R"(["cat",["cats","cat toys"]])", std::nullopt};
  const Answer a = h.call("get_suggestions", {{"site", "google"}, {"text", "  cat\n"}});
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a.value().dump(), R"(["cats","cat toys"])");
  ASSERT_EQ(h.http->urls.size(), 1u);
  EXPECT_EQ(h.http->urls[0], "https://suggestqueries.google.com/complete/search?client=firefox&q=cat");
  EXPECT_EQ(h.http->limits[0].timeout_ms, 2000);
  EXPECT_EQ(h.http->limits[0].max_body_bytes, 256u * 1024u);
  EXPECT_TRUE(h.http->limits[0].https_redirects_only);
  EXPECT_FALSE(h.http->limits[0].follow_redirects) << "a redirect is an answer of its own, not followed";
}

TEST(GetSuggestionsCommand, TheBaseSettingStandsInForEveryProvider) {
  fakes::ServicesHarness h;
  h.services.suggest.base_url = "http://127.0.0.1:9/";
  h.http->answer = HttpResponse{200, R"([{"phrase":"cats"}])", std::nullopt};
  const Answer a = h.call("get_suggestions", {{"site", "duckduckgo"}, {"text", "ca"}});
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a.value().dump(), R"(["cats"])");
  EXPECT_EQ(h.http->urls.at(0), "http://127.0.0.1:9/ac/?q=ca");
}

struct CommandCase {
  const char* label;
  Json args;
  Result<HttpResponse> answer;
  const char* want;  // the error text's beginning, or the answer's JSON when it succeeds
  bool ok;
  bool requested;
};

class GetSuggestionsFailures : public ::testing::TestWithParam<CommandCase> {};

TEST_P(GetSuggestionsFailures, AnswerOrErrorAndWhetherARequestLeft) {
  const CommandCase& c = GetParam();
  fakes::ServicesHarness h;
  h.http->answer = c.answer;
  const Answer a = h.call("get_suggestions", c.args);
  EXPECT_EQ(bool(a), c.ok);
  if (a)
    EXPECT_EQ(a.value().dump(), c.want);
  else
    EXPECT_EQ(a.error().rfind(c.want, 0), 0u) << a.error();
  EXPECT_EQ(h.http->urls.size(), c.requested ? 1u : 0u);
}

const Json kGoogleCat = {{"site", "google"}, {"text", "cat"}};

INSTANTIATE_TEST_SUITE_P(
    Services, GetSuggestionsFailures,
    ::testing::Values(
        CommandCase{"custom_engine_has_none", {{"site", "custom:1700000000000"}, {"text", "cat"}},
                    HttpResponse{200, "[]", std::nullopt}, "site sans suggestions", false, false},
        CommandCase{"site_without_service", {{"site", "netflix"}, {"text", "cat"}}, HttpResponse{200, "[]", std::nullopt},
                    "site sans suggestions", false, false},
        CommandCase{"blank_text_sends_nothing", {{"site", "google"}, {"text", " \u3000 "}},
                    HttpResponse{200, "[]", std::nullopt}, "[]", true, false},
        CommandCase{"overlong_text_refused", {{"site", "google"}, {"text", std::string(501, 'a')}},
                    HttpResponse{200, "[]", std::nullopt}, "texte trop long", false, false},
        CommandCase{"offline", kGoogleCat, make_error("Could not resolve host"), "réseau: Could not resolve host", false, true},
        CommandCase{"status_503", kGoogleCat, HttpResponse{503, "", std::nullopt}, "http 503 Service Unavailable", false, true},
        CommandCase{"body_too_large", kGoogleCat, HttpResponse{200, "", std::string("réponse trop volumineuse")},
                    "réseau: réponse trop volumineuse", false, true},
        CommandCase{"html_body", kGoogleCat, HttpResponse{200, "<!doctype html>", std::nullopt}, "json: ", false, true},
        CommandCase{"wrong_form", kGoogleCat, HttpResponse{200, R"({"suggestions":[]})", std::nullopt},
                    "suggestions: forme de réponse inattendue", false, true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(GetSuggestionsCommand, WithoutAClientItFailsAsOffline) {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  Services services;
  Dispatcher d(all_commands(), shell, state, services, tasks);
  std::optional<Answer> answer;
  d.dispatch("get_suggestions", Json{{"site", "bing"}, {"text", "x"}}, "main", [&](Answer a) { answer = std::move(a); });
  tasks.run_all();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error(), "réseau: client HTTP indisponible");
}

}  // namespace
}  // namespace zb
