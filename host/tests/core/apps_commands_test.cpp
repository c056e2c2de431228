// "search_apps" and "launch_app" over a fake list of installed applications; the identifier
// and search text rules.
#include <gtest/gtest.h>

#include "fakes/fake_apps.hpp"
#include "fakes/services_harness.hpp"
#include "services/app_ids.hpp"

namespace zb {
namespace {

// Six applications stand in for the installed ones, five sharing the word "Calc" so that a search
// can exceed the answer limit. The services keep a pointer to the apps member, so a harness must
// not be copied or moved.
struct AppsHarness : fakes::ServicesHarness {
  fakes::FakeInstalledApps apps;
  AppsHarness() {
    services.apps = &apps;
    // n + 5 skips "Calc ", so "Calc One" gets the id org.example.One.desktop. "Editor" would be
    // left with just "r", hence the correction after the loop; it has to stay last in the list for
    // that, and for the tests that reach it through back().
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
  // The suffix has 8 bytes, so 247 letters make the longest accepted id of 255 bytes and 248 make
  // the first refused one.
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
  // The trailing bytes are U+2003, an em space: trimming covers Unicode blanks as well as ASCII
  // ones.
  EXPECT_EQ(services::validate_app_query("  calc\xE2\x80\x83"), "calc");
  EXPECT_EQ(services::validate_app_query(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_FALSE(services::validate_app_query(std::string(201, 'a')));
  // The byte FF cannot occur in UTF-8, so the text is refused as a whole, not repaired.
  EXPECT_FALSE(services::validate_app_query("ca\xFFlc"));
}

TEST(SearchApps, AnswersIdNameIconAndRankOfAtMostFourBestFirst) {
  AppsHarness h;
  const Answer a = h.call("search_apps", {{"query", "  Calc "}});
  ASSERT_TRUE(a.ok()) << a.error();
  // Five names match. One and Two have 8 characters, Four and Five 9, and Three 10, so Three is
  // the one left out; pairs of equal length keep the order in which the harness added them.
  ASSERT_EQ(a.value().size(), 4u);
  // Equal matches: the shorter names first, then the service's order.
  EXPECT_EQ(a.value()[0]["id"], "org.example.One.desktop");
  EXPECT_EQ(a.value()[0]["name"], "Calc One");
  EXPECT_EQ(a.value()[0]["icon"], "data:image/png;base64,AA");
  EXPECT_EQ(a.value()[0]["rank"]["choiceKey"], "app:org.example.One.desktop");
  EXPECT_EQ(a.value()[0]["rank"]["aboveWeb"], false);
  EXPECT_EQ(a.value()[1]["name"], "Calc Two");
  EXPECT_EQ(a.value()[2]["name"], "Calc Four");
  EXPECT_EQ(a.value()[3]["name"], "Calc Five");
  EXPECT_EQ(h.apps.listings, 1);
  EXPECT_EQ(h.apps.icons_drawn.size(), 4u) << "only the answered applications' icons are drawn";
}

TEST(SearchApps, ForgivesASlipAndFindsByKeywordAndProgram) {
  AppsHarness h;
  h.apps.apps.push_back(InstalledApp{"org.gnome.Calculator.desktop", "Calculator", "", {"Calculator", "math", "arithmetic"}});
  h.apps.apps.push_back(InstalledApp{"xterm.desktop", "XTerm", "", {"xterm"}});
  h.apps.apps.push_back(InstalledApp{"libreoffice-writer.desktop", "LibreOffice Writer", "", {"Word Processor", "libreoffice"}});
  // Failure and an empty answer both become "(none)", so a miss shows up as a failed comparison
  // instead of an access past the end. ASSERT macros cannot be used here, as they need a function
  // returning void.
  const auto first = [&](const char* q) {
    const Answer a = h.call("search_apps", {{"query", q}});
    return a.ok() && !a.value().empty() ? a.value()[0]["name"].get<std::string>() : std::string("(none)");
  };
  // The first three queries each hold one slip: "la" swapped to "al", "er" swapped to "re", and a
  // missing "f". The next two match keywords alone, the second by the start of "Word Processor".
  EXPECT_EQ(first("calcualtor"), "Calculator");
  EXPECT_EQ(first("xtrem"), "XTerm");
  EXPECT_EQ(first("libreofice writer"), "LibreOffice Writer");
  EXPECT_EQ(first("arithmetic"), "Calculator");
  EXPECT_EQ(first("word proc"), "LibreOffice Writer");
  // No match is a successful, empty answer and not an error.
  EXPECT_EQ(h.call("search_apps", {{"query", "xyzzy"}}).value(), Json::array());
}

TEST(SearchApps, AnApplicationsOwnActionsAreAnsweredAndFoundByTheirNames) {
  AppsHarness h;
  h.apps.apps.push_back(InstalledApp{"firefox-esr.desktop", "Firefox ESR", "", {"Web Browser"},
                                     {{"new-window", "New Window"}, {"new-private-window", "New Private Window"}}});
  const Answer by_name = h.call("search_apps", {{"query", "firefox"}});
  ASSERT_TRUE(by_name.ok()) << by_name.error();
  ASSERT_EQ(by_name.value().size(), 1u);
  EXPECT_EQ(by_name.value()[0]["actions"], (Json::array({Json{{"id", "new-window"}, {"name", "New Window"}},
                                                          Json{{"id", "new-private-window"}, {"name", "New Private Window"}}})));
  // The "action" field appears when an action's name made the match, which tells the caller which
  // one to offer; "actions" lists them either way.
  EXPECT_FALSE(by_name.value()[0].contains("action")) << "found by its own name";
  struct Case {
    const char* query;
    const char* action;
  };
  // "new window" is the delicate query: both of its words also occur in "New Private Window", yet
  // the exact name has to win. The last query checks that a slip is forgiven in action names too.
  for (const Case& c : {Case{"private window", "new-private-window"}, Case{"firefox new private", "new-private-window"},
                        Case{"new window", "new-window"}, Case{"privte window", "new-private-window"}}) {
    const Answer a = h.call("search_apps", {{"query", c.query}});
    ASSERT_TRUE(a.ok() && a.value().size() == 1u) << c.query;
    EXPECT_EQ(a.value()[0]["action"], c.action) << c.query;
    // The action is part of the key, as in app:firefox-esr.desktop#new-window, so choosing it is
    // kept distinct from choosing the application itself.
    EXPECT_EQ(a.value()[0]["rank"]["choiceKey"], std::string("app:firefox-esr.desktop#") + c.action) << c.query;
  }
}

TEST(LaunchAppAction, StartsADeclaredActionAndRefusesEverythingElse) {
  AppsHarness h;
  h.apps.apps.push_back(InstalledApp{"firefox-esr.desktop", "Firefox ESR", "", {}, {{"new-window", "New Window"}}});
  EXPECT_TRUE(h.call("launch_app_action", {{"id", "firefox-esr.desktop"}, {"action", "new-window"}}).ok());
  // "compose" is well formed but not declared, so it passes validation and is refused by the
  // service; the list checked at the end therefore contains it.
  EXPECT_EQ(h.call("launch_app_action", {{"id", "firefox-esr.desktop"}, {"action", "compose"}}).error(),
            "action d'application introuvable");
  const std::string too_long(65, 'a');
  // Each of these breaks the name rule in its own way: empty, a blank, 65 letters, a semicolon, a
  // line break after an otherwise valid name, and a non-ASCII letter.
  for (const std::string& bad : {std::string(), std::string("new window"), too_long, std::string("a;b"), std::string("new-window\n"),
                                 std::string("caf\xC3\xA9")})
    EXPECT_EQ(h.call("launch_app_action", {{"id", "firefox-esr.desktop"}, {"action", bad}}).error(),
              "action d'application invalide") << bad;
  EXPECT_EQ(h.call("launch_app_action", {{"id", "../x.desktop"}, {"action", "new-window"}}).error(),
            "identifiant d'application invalide");
  // The fake records attempts, not successes. Neither the malformed actions nor the malformed id
  // appear, which proves that they were stopped before reaching it.
  EXPECT_EQ(h.apps.launched, (std::vector<std::string>{"firefox-esr.desktop#new-window", "firefox-esr.desktop#compose"}));
}

TEST(SearchApps, AnswersTheProgramAnEntryRunsAndWhereItIsOnlyWhenKnown) {
  AppsHarness h;
  h.apps.apps.back().program = "editor-bin";
  h.apps.apps.back().path = "/usr/bin/editor-bin";
  const Answer a = h.call("search_apps", {{"query", "Editor"}});
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_EQ(a.value().size(), 1u);
  const Json& row = a.value()[0];
  EXPECT_EQ(row["id"], "org.example.Editor.desktop");
  EXPECT_EQ(row["name"], "Editor");
  EXPECT_EQ(row["program"], "editor-bin");
  EXPECT_EQ(row["path"], "/usr/bin/editor-bin");
  // An unknown path is left out of the row instead of being sent as an empty string. The second
  // search must also see this change, so a row remembered from the first would fail.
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
  // A listing count of zero shows that the blank query was answered before the service was
  // consulted.
  EXPECT_EQ(h.apps.listings, 0);
}

TEST(SearchApps, RefusalsAndFailuresCarryTheirText) {
  AppsHarness h;
  EXPECT_EQ(h.call("search_apps", {{"query", std::string(201, 'x')}}).error(), services::kInvalidAppQuery);
  // rfind from position 0 is a prefix test: the wrong type must give "invalid args", while the
  // rest of the wording is left open.
  EXPECT_EQ(h.call("search_apps", {{"query", 3}}).error().rfind("invalid args", 0), 0u);
  EXPECT_EQ(h.apps.listings, 0);
  // A failure of the service itself reaches the caller word for word, unlike the refusals above,
  // which happen before any listing.
  h.apps.fail_search = "Permission denied (os error 13)";
  EXPECT_EQ(h.call("search_apps", {{"query", "calc"}}).error(), "Permission denied (os error 13)");
}

TEST(SearchApps, RunsOnTheSerialWorker) {
  AppsHarness h;
  bool answered = false;
  // Dispatching may only queue the work. The callback has to stay silent until run_all, or a slow
  // listing would hold up the thread that dispatched it.
  h.dispatcher->dispatch("search_apps", {{"query", "Calc"}}, "main", [&](Answer) { answered = true; });
  EXPECT_FALSE(answered);
  EXPECT_EQ(h.tasks.serial_tasks.size(), 1u);
  h.tasks.run_all();
  EXPECT_TRUE(answered);
}

TEST(LaunchApp, StartsAKnownIdAndRefusesEverythingElse) {
  AppsHarness h;
  EXPECT_TRUE(h.call("launch_app", {{"id", "org.example.Editor.desktop"}}).ok());
  // This id is well formed, so the refusal comes from the service and the attempt is recorded,
  // unlike those in the loop that follows.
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
  // The surrounding blanks are trimmed before the name is examined: the recorded launch has none.
  EXPECT_TRUE(h.call("open_app", {{"appName", " org.example.Editor.desktop "}}).ok());
  // A name in the form of an id stays with the installed applications even when unknown; the error
  // is theirs and not the allow list's.
  EXPECT_EQ(h.call("open_app", {{"appName", "org.example.Gone.desktop"}}).error(), "application introuvable");
  EXPECT_TRUE(h.call("open_app", {{"appName", "calc.exe"}}).ok());
  EXPECT_EQ(h.call("open_app", {{"appName", "xterm"}}).error(), "application non autorisée");
  // The two lists together prove the routing: both ids went to the application service, "calc.exe"
  // went to the launcher alone, and "xterm" reached neither.
  EXPECT_EQ(h.apps.launched, (std::vector<std::string>{"org.example.Editor.desktop", "org.example.Gone.desktop"}));
  EXPECT_EQ(h.launcher.launched, (std::vector<std::string>{"calc.exe"}));
}

}  // namespace
}  // namespace zb
