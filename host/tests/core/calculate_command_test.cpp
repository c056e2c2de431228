// "calculate" and "copy_text" over a fake calculator and clipboard; which texts reach the
// calculator at all.
#include <gtest/gtest.h>

#include "fakes/fake_calculator.hpp"
#include "fakes/services_harness.hpp"
#include "services/calculation.hpp"

namespace zb {
namespace {

struct CalcHarness : fakes::ServicesHarness {
  fakes::FakeCalculator calculator;
  fakes::FakeClipboard clipboard;
  CalcHarness() {
    services.calculator = &calculator;
    services.clipboard = &clipboard;
  }
};

TEST(LooksLikeCalculation, HandsOnlyNumbersJoinedByOperatorsOrConversions) {
  struct Case {
    const char* text;
    bool handed;
  };
  const Case cases[] = {
      {"2+2", true},
      {"2+3*4", true},
      {"15% of 80", true},
      {"sqrt(2)", true},
      {"10 km in miles", true},
      {"72 \xC2\xB0" "F to \xC2\xB0" "C", true},
      {"3 h 20 min in minutes", true},
      {"0x1f in decimal", true},
      {"2^64", true},
      {"10^10^10^10", true},
      {"99999999!", true},
      {"6\xC3\x97" "7", true},     // the multiplication sign
      {"10 m -> ft", true},
      {"5 kg IN lb", true},      // the conversion word in any case
      // Words with a number, bare numbers and addresses never reach the library.
      {"windows 11", false},
      {"route 66", false},
      {"iphone 15 pro", false},
      {"2024", false},
      {"3,5", false},
      {"06 12 34 56 78", false},
      {"weather paris", false},
      {"c++ tutorial", false},   // an operator but no digit
      {"pi", false},
      {"http://example.com/a-1", false},
      {"www.site2.com", false},
      {"mp3.example.org/a-1", false},
      {"how to cook rice", false},
      {"into 2 things", false},  // "in" inside a word is no conversion
      {"(555) 123-4567", false},
      {"2024-12-16", false},
      {"(2+3)*4", true},         // a bracket joined to an operator
      {"12024-12-16", true},     // five digits: no date
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(services::looks_like_calculation(c.text), c.handed) << c.text;
}

TEST(Calculate, AnswersTheCalculatorsResultForTheTrimmedText) {
  CalcHarness h;
  h.calculator.answers.emplace("2+2", std::optional<std::string>("4"));
  const Answer a = h.call("calculate", {{"text", " 2+2\xE2\x80\x83"}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), (Json{{"result", "4"}}));
  EXPECT_EQ(h.calculator.asked, std::vector<std::string>{"2+2"});
}

TEST(Calculate, PlainWordsAnswerNoResultWithoutAskingTheCalculator) {
  CalcHarness h;
  for (const char* text : {"windows 11", "hello", "", "2024"}) {
    const Answer a = h.call("calculate", {{"text", text}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value(), (Json{{"result", nullptr}})) << text;
  }
  EXPECT_TRUE(h.calculator.asked.empty());
}

TEST(Calculate, NoCalculationAndRefusalsComeBackAsTheCalculatorSaid) {
  CalcHarness h;
  h.calculator.answers.emplace("10^10^10^10", make_error(std::string(services::kCalcTooLong)));
  const Answer refused = h.call("calculate", {{"text", "10^10^10^10"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), services::kCalcTooLong);
  // "spider-man 2" passes the first look but the library finds no calculation in it.
  const Answer none = h.call("calculate", {{"text", "spider-man 2"}});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value(), (Json{{"result", nullptr}}));
}

TEST(Calculate, RefusesInvalidTextAndAnswersWithoutACalculator) {
  CalcHarness h;
  const Answer bad = h.call("calculate", {{"text", "2+\xFF"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), services::kInvalidCalcText);
  const Answer longer = h.call("calculate", {{"text", "1+" + std::string(199, '1')}});
  ASSERT_FALSE(longer.ok());
  EXPECT_EQ(longer.error(), services::kInvalidCalcText);
  EXPECT_TRUE(h.calculator.asked.empty());

  fakes::ServicesHarness bare;
  const Answer none = bare.call("calculate", {{"text", "1+1"}});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), services::kCalcUnavailable);
}

TEST(CopyText, PutsTheTextOnTheClipboard) {
  CalcHarness h;
  const Answer a = h.call("copy_text", {{"text", "18446744073709551616"}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(h.clipboard.set, std::vector<std::string>{"18446744073709551616"});
}

TEST(CopyText, RefusesWhatCannotBeCopiedAndChangesNothing) {
  CalcHarness h;
  for (const std::string& text : {std::string(), std::string("a\xFF"), std::string("a\0b", 3),
                                  std::string(services::kMaxCopyTextBytes + 1, 'x')}) {
    const Answer a = h.call("copy_text", {{"text", text}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), services::kInvalidCopyText);
  }
  EXPECT_TRUE(h.clipboard.set.empty());
  h.clipboard.fail = "no display";
  const Answer failed = h.call("copy_text", {{"text", "4"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no display");
}

// Calculations run on a worker of their own, never behind the pool's network requests; one
// typed past before it started is answered unrun; the limit counts from when it was asked.
TEST(Calculate, RunsApartFromTheNetworkAndOnlyTheNewestOfAQueueIsCalculated) {
  CalcHarness h;
  h.calculator.answers.insert_or_assign("2+3*4", std::optional<std::string>("14"));
  h.calculator.answers.insert_or_assign("2+3*45", std::optional<std::string>("137"));
  std::vector<std::pair<std::string, Answer>> answers;
  const auto ask = [&](const char* command, const Json& args) {
    ASSERT_TRUE(h.dispatcher->dispatch(command, args, "main", [&, command](Answer a) { answers.emplace_back(command, std::move(a)); }));
  };
  ask("get_weather", {{"city", "Paris"}});
  const auto before = std::chrono::steady_clock::now();
  ask("calculate", {{"text", "2+3*4"}});
  ask("calculate", {{"text", "2+3*45"}});
  const auto after = std::chrono::steady_clock::now();
  ASSERT_EQ(h.tasks.async_tasks.size(), 1u) << "the weather on the pool";
  ASSERT_EQ(h.tasks.apart_tasks.size(), 2u) << "the calculations apart from it";
  // The calculations answer while the weather's request has not even started.
  for (auto& t : h.tasks.apart_tasks) t();
  h.tasks.apart_tasks.clear();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].first, "calculate");
  ASSERT_FALSE(answers[0].second.ok());
  EXPECT_EQ(answers[0].second.error(), kSuperseded) << "typed past before it started";
  ASSERT_TRUE(answers[1].second.ok()) << answers[1].second.error();
  EXPECT_EQ(answers[1].second.value()["result"], "137");
  EXPECT_EQ(h.calculator.asked, std::vector<std::string>{"2+3*45"}) << "the superseded one never reached the library";
  ASSERT_EQ(h.calculator.asked_at.size(), 1u);
  EXPECT_TRUE(h.calculator.asked_at[0] >= before && h.calculator.asked_at[0] <= after)
      << "the time it was asked, not the time it ran";
  // Once answered, the next one is not superseded by anything.
  ask("calculate", {{"text", "2+3*4"}});
  for (auto& t : h.tasks.apart_tasks) t();
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[2].second.ok());
  EXPECT_EQ(answers[2].second.value()["result"], "14");
}

}  // namespace
}  // namespace zb
