// The ranking of names for a typed text (folding, grades, one edit), the choices it learns and
// their file, and the commands that carry them to the page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_apps.hpp"
#include "fakes/fake_config_files.hpp"
#include "fakes/services_harness.hpp"
#include "ranking/choices.hpp"
#include "ranking/fold.hpp"
#include "ranking/name_match.hpp"
#include "ranking/row_rank.hpp"

namespace zb::ranking {
namespace {

// Times in these tests are whole seconds, so a day is 86400.
constexpr std::int64_t kDay = 86400;
// A fixed present keeps the fading of choices independent of the real clock.
constexpr std::int64_t kNow = 1'800'000'000;

TEST(Fold, CaseAndAccentsInSeveralScripts) {
  struct Case {
    const char* what;
    const char* text;
    const char* folded;
  };
  // Folding is more than lower case: a sharp s becomes two letters, ligatures come apart and a
  // final sigma becomes the ordinary one. The Vietnamese row expects another three-byte sequence
  // and no plain letter, so there only the case changes.
  const Case cases[] = {
      {"ASCII case", "LibreOffice", "libreoffice"},
      {"French accents", "Écran Ça Où", "ecran ca ou"},
      {"German sharp s and umlaut", "Straße Über", "strasse uber"},
      {"ligatures", "Œuvre Æsir", "oeuvre aesir"},
      {"Polish and Czech", "Łódź Žluťoučký", "lodz zlutoucky"},
      {"combining marks dropped", "Cafe\xCC\x81", "cafe"},
      {"Cyrillic case and yo", "Ёлка ПОГОДА", "елка погода"},
      {"Cyrillic short i", "Край", "краи"},
      {"Greek tonos and final sigma", "Άλμα Ηλιος", "αλμα ηλιοσ"},
      {"full-width Latin", "\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBC\x91", "ab1"},
      {"CJK kept", "東京 天気", "東京 天気"},
      {"Vietnamese case pairs", "\xE1\xBA\xA0", "\xE1\xBA\xA1"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalised_text(c.text), c.folded) << c.what;
  EXPECT_EQ(normalised_text("  a--b  (c) "), "a b c") << "punctuation separates words";
  // The literal is in two halves because a hex escape takes every hex digit that follows, and "b"
  // is one.
  EXPECT_EQ(fold("a\xFF" "b"), U"a\uFFFDb") << "an invalid byte reads as one replacement";
}

TEST(MatchName, GradesAcrossScripts) {
  struct Case {
    const char* what;
    const char* name;
    const char* typed;
    Grade grade;
  };
  // With several typed words the weakest one sets the grade: "tex editor" is a word's start
  // although "editor" is whole, and one word without a match gives NoMatch. An edit is one letter
  // missing, added, wrong or swapped with its neighbour. It may fall in a word still being typed:
  // "calcual" is one swap from "calcula", which begins "Calculator". "clacualtor" needs two swaps
  // and fails, and words under four letters get no edit at all.
  const Case cases[] = {
      {"exact, any case and spacing", "Text Editor", "text   EDITOR", Grade::Exact},
      {"exact without the punctuation", "Files — Nautilus", "files nautilus", Grade::Exact},
      {"a whole word", "GNOME Calculator", "calculator", Grade::WholeWord},
      {"every word, in any order", "LibreOffice Writer", "writer libreoffice", Grade::WholeWord},
      {"the start of the name", "Calculator", "calc", Grade::WordStart},
      {"the start of a later word", "GNOME Characters", "char", Grade::WordStart},
      {"a beginning and a whole word", "Text Editor", "tex editor", Grade::WordStart},
      {"inside a word", "Calculator", "ulat", Grade::WithinWord},
      {"two neighbours swapped", "Calculator", "calcualtor", Grade::OneEdit},
      {"a letter missing", "Characters", "charcters", Grade::OneEdit},
      {"a letter missing, with a whole word", "LibreOffice Writer", "libreofice writer", Grade::OneEdit},
      {"a swap at the end", "XTerm", "xtrem", Grade::OneEdit},
      {"a letter too many", "Terminal", "terminall", Grade::OneEdit},
      {"a wrong letter", "Terminal", "termanal", Grade::OneEdit},
      {"a slip while the word is still typed", "Calculator", "calcual", Grade::OneEdit},
      {"two edits are too many", "Calculator", "clacualtor", Grade::NoMatch},
      {"a start with its first letter wrong is no slip", "Terminal", "xterm", Grade::NoMatch},
      {"no edit under four letters", "Vim", "vin", Grade::NoMatch},
      {"no edit under four letters, even at a start", "Terminal", "tem", Grade::NoMatch},
      {"an accent folded, exact", "Météo", "meteo", Grade::Exact},
      {"an accent folded, start", "Éditeur de texte", "edit", Grade::WordStart},
      {"Cyrillic start", "Погода и климат", "пого", Grade::WordStart},
      {"Cyrillic swap", "Калькулятор", "калькулятро", Grade::OneEdit},
      {"Greek without its tonos", "Αριθμομηχανή", "αριθμομηχανη", Grade::Exact},
      {"CJK inside a run", "東京天気予報", "天気", Grade::WithinWord},
      {"CJK: one sign off is no edit", "東京天気予報", "東京天汽予報", Grade::NoMatch},
      {"every typed word must match", "Text Editor", "text viewer", Grade::NoMatch},
      {"nothing typed", "Text Editor", "  ", Grade::NoMatch},
  };
  for (const Case& c : cases) EXPECT_EQ(match_name(c.name, c.typed).grade, c.grade) << c.what;
}

// The first list holds a row's names, the second its other names. "text editor" equals a keyword
// in full and still grades only WholeWord, so a keyword can't outrank a row really called that. A
// match in the first list keeps its Exact even when the second holds the same word.
TEST(MatchName, OtherNamesMatchAtBestAsAWholeWord) {
  const std::string names[] = {"XTerm"};
  const std::string also[] = {"terminal", "xterm"};
  EXPECT_EQ(match_names(names, also, "xterm").grade, Grade::Exact);
  const std::string only_name[] = {"Vim"};
  const std::string keywords[] = {"text editor"};
  EXPECT_EQ(match_names(only_name, keywords, "text editor").grade, Grade::WholeWord);
  EXPECT_EQ(match_names(only_name, keywords, "te").grade, Grade::WordStart);
}

// The rows for a text ordered as the page orders them: by score, equal scores in list order.
std::vector<std::string> ordered(const std::vector<std::pair<std::string, std::string>>& rows, const std::string& typed,
                                 const Learnt& learnt = {}) {
  std::vector<std::pair<double, std::string>> scored;
  for (const auto& [key, name] : rows) {
    const RowRank r = rank_row(match_name(name, typed), learnt, key);
    // A score of 0 means no match, and such rows are left out instead of sorted last.
    if (r.score > 0) scored.emplace_back(r.score, key);
  }
  // The sort has to be stable, since equal scores must keep the order of the list.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (const auto& s : scored) out.push_back(s.second);
  return out;
}

// The names are picked to collide: "te" is one name in full, starts words in three others and lies
// inside "Writer" and "Suite". List order matters too, as it decides ties.
const std::vector<std::pair<std::string, std::string>> kApps = {
    {"app:editor", "Text Editor"}, {"app:terminal", "Terminal"}, {"app:writer", "LibreOffice Writer"},
    {"app:vim", "Vim Text Editor"}, {"app:te", "Te"}, {"app:calc", "Calculator"}, {"app:calcpro", "Calc Pro Suite"},
};

TEST(RankRow, ExactThenWordsThenInsideThenEdits) {
  struct Case {
    const char* typed;
    std::vector<std::string> order;
  };
  // For "te" the exact name leads. Then come the names with a word starting so, by length:
  // Terminal 8, Text Editor 11, Vim Text Editor 15. Calc Pro Suite is shorter than the last of
  // these with 14, but holds the text only inside a word, so it follows them, and LibreOffice
  // Writer with 18 ends the list.
  const Case cases[] = {
      // Shorter names first among equal matches; inside a word after every start.
      {"te", {"app:te", "app:terminal", "app:editor", "app:vim", "app:calcpro", "app:writer"}},
      {"text editor", {"app:editor", "app:vim"}},
      {"calc", {"app:calcpro", "app:calc"}},  // a whole word before a word's start
      {"calcu", {"app:calc", "app:calcpro"}},  // "calc" is one letter from it
      {"ulator", {"app:calc"}},
      {"calcualtor", {"app:calc"}},
      {"writer", {"app:writer"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ordered(kApps, c.typed), c.order) << c.typed;
  // Only an exact name goes above the web search without a choice.
  for (const auto& [key, name] : kApps) {
    // One comparison checks both sides: the exact name must be above the web search and every
    // other row must not.
    EXPECT_EQ(rank_row(match_name(name, "te"), {}, key).above_web, key == "app:te") << key;
  }
}

// Follows three choices of one row for "te" as the typed text and the time change. The lift
// reaches "te" and its beginning "t", but not the longer "tex". Each choice weighs 1 when made and
// half that after 30 days, so the three come to about 1.5, with a small tolerance for the seconds
// between them.
TEST(ChoiceMemory, ThreeChoicesForATextLiftItForTheTextAndItsBeginningsUntilTheyFade) {
  fakes::FakeConfigFiles files;
  ChoiceMemory memory(&files);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(memory.record("te", "app:vim", kNow + i));
  // Ranks the same rows with what the memory has learnt at a given moment, so the calls below
  // differ only in text and time.
  const auto first = [&](const char* typed, std::int64_t at) { return ordered(kApps, typed, memory.for_text(typed, at)); };
  // The exact name stays first; the chosen row comes next, above better matches.
  EXPECT_EQ(first("te", kNow),
            (std::vector<std::string>{"app:te", "app:vim", "app:terminal", "app:editor", "app:calcpro", "app:writer"}));
  EXPECT_EQ(first("t", kNow).at(0), "app:vim") << "a beginning of the text, where no name is exact";
  EXPECT_EQ(first("t", kNow).at(1), "app:te");
  EXPECT_EQ(first("tex", kNow), (std::vector<std::string>{"app:editor", "app:vim"})) << "not a longer text";
  EXPECT_TRUE(memory.for_text("te", kNow).chosen_here("app:vim"));
  EXPECT_FALSE(memory.for_text("t", kNow).chosen_here("app:vim")) << "above the web only for exactly its text";
  // A year later the choices no longer count.
  EXPECT_EQ(first("te", kNow + 365 * kDay),
            (std::vector<std::string>{"app:te", "app:terminal", "app:editor", "app:vim", "app:calcpro", "app:writer"}));
  EXPECT_EQ(first("t", kNow + 365 * kDay).at(0), "app:te");
  EXPECT_FALSE(memory.for_text("te", kNow + 365 * kDay).chosen_here("app:vim"));
  // A month later they count half.
  EXPECT_NEAR(memory.for_text("te", kNow + 30 * kDay).weight("app:vim"), 1.5, 0.01);
}

TEST(ChoiceMemory, TheWebSearchChosenForATextKeepsItsPlace) {
  // Without config files the memory still works, it just has nowhere to keep its choices.
  ChoiceMemory memory(nullptr);
  ASSERT_TRUE(memory.record("Terminal ", "app:terminal", kNow));
  EXPECT_TRUE(memory.for_text("terminal", kNow).chosen_here("app:terminal")) << "texts compare folded";
  // Two later choices of the web search outweigh the single one for the application, which then
  // loses its place above the web for this text.
  ASSERT_TRUE(memory.record("terminal", std::string(kWebKey), kNow + 1));
  ASSERT_TRUE(memory.record("TERMINAL", std::string(kWebKey), kNow + 2));
  EXPECT_FALSE(memory.for_text("terminal", kNow + 3).chosen_here("app:terminal"));
}

TEST(ChoiceMemory, KeptInTheDataFolderAtomicallyReadBackAndCleared) {
  fakes::FakeConfigFiles files;
  const std::string path = "/home/u/.local/share/com.zibrel.toolbar/choices.json";
  {
    // The inner scope ends this memory, so the next one can know the choice only from the file.
    ChoiceMemory memory(&files);
    ASSERT_TRUE(memory.record("calc", "app:calc", kNow));
  }
  ASSERT_EQ(files.files.count(path), 1u);
  EXPECT_EQ(files.dirs.count("/home/u/.local/share/com.zibrel.toolbar"), 1u);
  ChoiceMemory again(&files);
  // "ca" is a beginning of "calc", so the one choice of weight 1 counts as 1 times
  // kBeginningShare.
  EXPECT_NEAR(again.for_text("ca", kNow).weight("app:calc"), kBeginningShare, 1e-9) << "read back at its first use";
  ASSERT_TRUE(again.clear());
  // Clearing must empty both the live memory and the file. This line looks at the first, and a
  // fresh memory below at the second.
  EXPECT_EQ(again.for_text("calc", kNow).weight("app:calc"), 0.0);
  ChoiceMemory after_clear(&files);
  EXPECT_EQ(after_clear.for_text("calc", kNow).weight("app:calc"), 0.0) << "the cleared file";
}

TEST(ChoiceMemory, BoundedAndTheFaintestGoesFirst) {
  ChoiceMemory memory(nullptr);
  // A single choice 200 days old has faded far below the fresh ones, which makes it the faintest.
  ASSERT_TRUE(memory.record("old", "app:old", kNow - 200 * kDay));
  // Each text is different and so takes its own entry. Together with the old one that is one more
  // than kMaxChoices, so one has to go.
  for (std::size_t i = 0; i < kMaxChoices; ++i) ASSERT_TRUE(memory.record("t" + std::to_string(i), "app:x", kNow));
  // Asked at the very time of the choice, when nothing would have faded, so a weight of 0 means
  // the entry is gone.
  EXPECT_EQ(memory.for_text("old", kNow - 200 * kDay).weight("app:old"), 0.0) << "the faded one made room";
  EXPECT_GT(memory.for_text("t0", kNow).weight("app:x"), 0.0);
}

TEST(ChoiceMemory, BadInputAndBadFilesChangeNothing) {
  fakes::FakeConfigFiles files;
  const std::string path = "/home/u/.local/share/com.zibrel.toolbar/choices.json";
  // An entry is text, key, weight and time. The first is good, and its time equals kNow, so its
  // weight of 2 is read unfaded. The others each break one rule: a control character in the key,
  // numbers in place of texts, no list at all, a negative weight, an empty text. A bad entry is
  // skipped alone and does not cost the good one.
  files.files[path] = R"({"choices":[["calc","app:calc",2,1800000000],["x","bad\u0001key",1,1],[1,2,3,4],"junk",)"
                      R"(["calc","app:neg",-1,1800000000],["","app:empty",1,1800000000]]})";
  ChoiceMemory memory(&files);
  EXPECT_NEAR(memory.for_text("calc", kNow).weight("app:calc"), 2.0, 1e-9) << "the good entry among bad ones";
  EXPECT_EQ(memory.for_text("calc", kNow).weight("app:neg"), 0.0);
  // Taken after the file has been loaded, so the later comparison covers the refused records
  // alone.
  const std::string before = files.files[path];
  // Refused are empty and blank texts, an empty key, a line end in a key, a text of 201 or a key
  // of 301 characters, and invalid UTF-8 on either side.
  for (const auto& [text, key] : std::vector<std::pair<std::string, std::string>>{
           {"", "app:a"}, {"   ", "app:a"}, {"a", ""}, {"a", "k\n"}, {std::string(201, 'a'), "app:a"},
           {"a", std::string(301, 'k')}, {"a\xFF", "app:a"}, {"a", "app:\xFF"}}) {
    EXPECT_EQ(memory.record(text, key, kNow).error(), kInvalidChoice) << key;
  }
  EXPECT_EQ(files.files[path], before) << "nothing written";
  // An empty file, cut-off JSON, a list at the top, choices that are no list, and bytes that are
  // no text all load as an empty memory.
  for (const char* garbage : {"", "{", "[]", R"({"choices":3})", "\xFF\xFE"}) {
    // A fresh set of files for each round, because the record at its end replaces the broken one.
    fakes::FakeConfigFiles other;
    other.files[path] = garbage;
    ChoiceMemory m(&other);
    EXPECT_EQ(m.for_text("calc", kNow).weights.size(), 0u) << garbage;
    ASSERT_TRUE(m.record("calc", "app:calc", kNow)) << "a broken file is replaced by the next choice";
  }
  fakes::FakeConfigFiles failing;
  // The write happens within record, which hands the system's message on unchanged.
  failing.fail["write_file_atomic"] = "No space left on device (os error 28)";
  ChoiceMemory m(&failing);
  EXPECT_EQ(m.record("calc", "app:calc", kNow).error(), "No space left on device (os error 28)");
}

// Joins a real choice memory to the command bridge with fake files and applications. The memory
// takes the address of files when it is built, so files must be declared before it.
struct RankingHarness : fakes::ServicesHarness {
  fakes::FakeConfigFiles files;
  ChoiceMemory memory{&files};
  fakes::FakeInstalledApps apps;
  RankingHarness() {
    services.choices = &memory;
    services.apps = &apps;
    // Cuts the four characters "app:" from the key and adds an ending: "app:vim" becomes the id
    // "vim.desktop". The commands therefore know this row as "app:vim.desktop".
    for (const auto& [key, name] : kApps) apps.apps.push_back(InstalledApp{key.substr(4) + ".desktop", name, "", {}});
  }
  // Names in the order the command answers them; a failed call gives an empty list.
  std::vector<std::string> app_names(const std::string& q) {
    std::vector<std::string> out;
    const Answer a = call("search_apps", {{"query", q}});
    if (a.ok())
      for (const auto& app : a.value()) out.push_back(app["name"]);
    return out;
  }
};

TEST(RankingCommands, AChoiceRecordedThroughTheBridgeLiftsTheApplication) {
  RankingHarness h;
  EXPECT_EQ(h.app_names("te").back(), "Vim Text Editor");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.call("record_choice", {{"text", "te"}, {"key", "app:vim.desktop"}}).ok());
  // Four names, where ranking all rows for "te" gave six: the two that hold it only inside a word
  // are not in this command's answer.
  EXPECT_EQ(h.app_names("te"), (std::vector<std::string>{"Te", "Vim Text Editor", "Terminal", "Text Editor"}));
  const Answer a = h.call("search_apps", {{"query", "te"}});
  EXPECT_EQ(a.value()[1]["rank"]["aboveWeb"], true) << "chosen for exactly this text";
  EXPECT_EQ(h.call("record_choice", {{"text", "te"}, {"key", ""}}).error(), kInvalidChoice);
  ASSERT_TRUE(h.call("forget_choices").ok());
  EXPECT_EQ(h.app_names("te").back(), "Vim Text Editor") << "forgotten with the history";
}

TEST(RankingCommands, RankNamesRanksThePagesOwnRows) {
  RankingHarness h;
  // Rows are split by line ends and their fields by tabs: key, name, then other names. "Lock the
  // screen" has nothing like "shut", so one row comes back.
  const Answer a = h.call("rank_names", {{"query", "shut"}, {"rows", "session:shutdown\tShut down\tpower off\nsession:lock\tLock the screen"}});
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_EQ(a.value().size(), 1u);
  EXPECT_EQ(a.value()[0]["key"], "session:shutdown");
  EXPECT_EQ(a.value()[0]["rank"]["choiceKey"], "session:shutdown");
  const Answer slip = h.call("rank_names", {{"query", "lcok"}, {"rows", "session:lock\tLock the screen"}});
  EXPECT_EQ(slip.value().size(), 1u) << "a swap forgiven in a four-letter word";
  // One bad byte refuses the whole request, and no row is ranked.
  EXPECT_EQ(h.call("rank_names", {{"query", "x"}, {"rows", "a\xFF"}}).error(), "lignes invalides");
  std::string many;
  // Each of the 65 rows is well formed, so it is their number that is refused.
  for (int i = 0; i < 65; ++i) many += "k" + std::to_string(i) + "\tname\n";
  EXPECT_EQ(h.call("rank_names", {{"query", "x"}, {"rows", many}}).error(), "lignes invalides");
}

}  // namespace
}  // namespace zb::ranking
