// "search_apps" and "launch_app" over a fake list of installed applications; the identifier
// and search text rules.
#include <gtest/gtest.h>

#include "fakes/fake_apps.hpp"
#include "fakes/services_harness.hpp"
#include "services/app_ids.hpp"

namespace zb {
namespace {

struct AppsHarness : fakes::ServicesHarness {
  fakes::FakeInstalledApps apps;
  AppsHarness() {
    services.apps = &apps;
    for (const char* n : {"Calc One", "Calc Two", "Calc Three", "Calc Four", "Calc Five", "Editor"})
      apps.apps.push_back(InstalledApp{std::string("org.example.") + (n + 5) + ".desktop", n, "data:image/png;base64,AA"});
    apps.apps.back().id = "org.example.Editor.desktop";
  }
};

TEST(AppIds, AcceptsDesktopIdentifiersOnly) {
  struct Case {
    const char* what;
    std::string id;
    bool ok;
  };
  const Case cases[] = {
      {"reverse-DNS id", "org.example.Calc.desktop", true},
      {"plain id with dash and underscore", "my-app_2.desktop", true},
      {"no suffix", "org.example.Calc", false},
      {"suffix alone", ".desktop", false},
      {"path separator", "../evil.desktop", false},
      {"absolute path", "/usr/share/applications/x.desktop", false},
      {"blank", "my app.desktop", false},
      {"leading dash reads as an option", "-x.desktop", false},
      {"leading dot", ".x.desktop", false},
      {"quote", "a'b.desktop", false},
      {"non-ASCII", "caf\xC3\xA9.desktop", false},
      {"empty", "", false},
      {"256 bytes", std::string(248, 'a') + ".desktop", false},
      {"255 bytes", std::string(247, 'a') + ".desktop", true},
  };
  for (const Case& c : cases) EXPECT_EQ(services::validate_app_id(c.id).has_value(), c.ok) << c.what;
}

TEST(AppIds, QueriesAreTrimmedValidTextOfBoundedLength) {
  EXPECT_EQ(services::validate_app_query("  calc\xE2\x80\x83"), "calc");
  EXPECT_EQ(services::validate_app_query(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_FALSE(services::validate_app_query(std::string(201, 'a')));
  EXPECT_FALSE(services::validate_app_query("ca\xFFlc"));
}

TEST(SearchApps, AnswersIdNameAndIconOfAtMostFourInTheServiceOrder) {
  AppsHarness h;
  const Answer a = h.call("search_apps", {{"query", "  Calc "}});
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_EQ(a.value().size(), 4u);
  EXPECT_EQ(a.value()[0], (Json{{"id", "org.example.One.desktop"}, {"name", "Calc One"}, {"icon", "data:image/png;base64,AA"}}));
  EXPECT_EQ(a.value()[3]["name"], "Calc Four");
  ASSERT_EQ(h.apps.searches.size(), 1u);
  EXPECT_EQ(h.apps.searches[0], (std::pair<std::string, std::size_t>{"Calc", 4}));
}

TEST(SearchApps, AnswersTheProgramAnEntryRunsAndWhereItIsOnlyWhenKnown) {
  AppsHarness h;
  h.apps.apps.back().program = "editor-bin";
  h.apps.apps.back().path = "/usr/bin/editor-bin";
  const Answer a = h.call("search_apps", {{"query", "Editor"}});
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_EQ(a.value().size(), 1u);
  EXPECT_EQ(a.value()[0], (Json{{"id", "org.example.Editor.desktop"}, {"name", "Editor"}, {"icon", "data:image/png;base64,AA"},
                                {"program", "editor-bin"}, {"path", "/usr/bin/editor-bin"}}));
  h.apps.apps.back().path.clear();
  const Answer unfound = h.call("search_apps", {{"query", "Editor"}});
  ASSERT_TRUE(unfound.ok()) << unfound.error();
  EXPECT_EQ(unfound.value()[0]["program"], "editor-bin");
  EXPECT_FALSE(unfound.value()[0].contains("path"));
}

TEST(SearchApps, BlankTextAnswersNothingWithoutAskingTheSystem) {
  AppsHarness h;
  const Answer a = h.call("search_apps", {{"query", " \t "}});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value(), Json::array());
  EXPECT_TRUE(h.apps.searches.empty());
}

TEST(SearchApps, RefusalsAndFailuresCarryTheirText) {
  AppsHarness h;
  EXPECT_EQ(h.call("search_apps", {{"query", std::string(201, 'x')}}).error(), services::kInvalidAppQuery);
  EXPECT_EQ(h.call("search_apps", {{"query", 3}}).error().rfind("invalid args", 0), 0u);
  EXPECT_TRUE(h.apps.searches.empty());
  h.apps.fail_search = "Permission denied (os error 13)";
  EXPECT_EQ(h.call("search_apps", {{"query", "calc"}}).error(), "Permission denied (os error 13)");
}

TEST(SearchApps, RunsOnTheSerialWorker) {
  AppsHarness h;
  bool answered = false;
  h.dispatcher->dispatch("search_apps", {{"query", "Calc"}}, "main", [&](Answer) { answered = true; });
  EXPECT_FALSE(answered);
  EXPECT_EQ(h.tasks.serial_tasks.size(), 1u);
  h.tasks.run_all();
  EXPECT_TRUE(answered);
}

TEST(LaunchApp, StartsAKnownIdAndRefusesEverythingElse) {
  AppsHarness h;
  EXPECT_TRUE(h.call("launch_app", {{"id", "org.example.Editor.desktop"}}).ok());
  EXPECT_EQ(h.call("launch_app", {{"id", "org.example.Gone.desktop"}}).error(), "application introuvable");
  // Malformed identifiers never reach the service.
  for (const char* bad : {"/usr/bin/xterm", "xterm", "../x.desktop", "a b.desktop", ""})
    EXPECT_EQ(h.call("launch_app", {{"id", bad}}).error(), "identifiant d'application invalide") << bad;
  EXPECT_EQ(h.apps.launched, (std::vector<std::string>{"org.example.Editor.desktop", "org.example.Gone.desktop"}));
  h.apps.fail_launch = "No such file or directory (os error 2)";
  EXPECT_EQ(h.call("launch_app", {{"id", "org.example.Editor.desktop"}}).error(), "No such file or directory (os error 2)");
}

TEST(OpenApp, AnInstalledApplicationsIdStartsItAndEveryOtherNameMeetsTheAllowList) {
  AppsHarness h;
  EXPECT_TRUE(h.call("open_app", {{"appName", " org.example.Editor.desktop "}}).ok());
  EXPECT_EQ(h.call("open_app", {{"appName", "org.example.Gone.desktop"}}).error(), "application introuvable");
  EXPECT_TRUE(h.call("open_app", {{"appName", "calc.exe"}}).ok());
  EXPECT_EQ(h.call("open_app", {{"appName", "xterm"}}).error(), "application non autorisée");
  EXPECT_EQ(h.apps.launched, (std::vector<std::string>{"org.example.Editor.desktop", "org.example.Gone.desktop"}));
  EXPECT_EQ(h.launcher.launched, (std::vector<std::string>{"calc.exe"}));
}

}  // namespace
}  // namespace zb
