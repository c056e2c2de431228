// Calculations through the real calculation module and libqalculate, and the GTK clipboard
// read back by another X client (xclip).
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <optional>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "gtk_loop_support.hpp"
#include "linux/answers/calculator_module.hpp"
#include "linux/answers/clipboard_gtk.hpp"
#include "services/calculation.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

std::unique_ptr<Calculator> real_calculator() { return make_module_calculator({ZB_CALC_MODULE_PATH}); }

TEST(ModuleCalculator, AnswersCalculationsAndConversions) {
  const auto calc = real_calculator();
  struct Case {
    const char* text;
    const char* answer;
  };
  const Case cases[] = {
      {"2+2", "4"},
      {"2+3*4", "14"},
      {"15% of 80", "12"},
      {"sqrt(2)", "1.414213562373095"},
      {"10 km in miles", "6.21371192237334 mi"},
      {"72 \xC2\xB0" "F to \xC2\xB0" "C", "22.22222222222222 \xC2\xB0" "C"},
      {"3 h 20 min in minutes", "200 min"},
      {"10 m -> ft", "32.80839895013123 ft"},
      {"5 kg IN lb", "11.02311310924388 lb"},
      {"0x1f in decimal", "31"},
      {"255 to hex", "FF"},
      {"2^64", "18446744073709551616"},
      {"2^200", "1.60693804425899e60"},
      {"1/3", "0.3333333333333333"},
      {"6\xC3\x97" "7", "42"},
      {"3-10", "-7"},
  };
  for (const Case& c : cases) {
    const Result<std::optional<std::string>> r = calc->calculate(c.text, std::chrono::steady_clock::now());
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    ASSERT_TRUE(r.value().has_value()) << c.text;
    EXPECT_EQ(*r.value(), c.answer) << c.text;
  }
}

// Texts that pass the first look (a digit and an operator or a conversion word) but that the
// library finds no calculation in: unknown words, currencies (no exchange rates), a bare
// quantity.
TEST(ModuleCalculator, FindsNoCalculationInWordsCurrenciesOrBareValues) {
  const auto calc = real_calculator();
  for (const char* text : {"spider-man 2", "iphone 15*2", "t-shirt 2", "10 USD in EUR", "5 EUR + 3", "covid-19",
                           "1-800-flowers", "windows 11 to 12", "c++ 20", "3 days"}) {
    const Result<std::optional<std::string>> r = calc->calculate(text, std::chrono::steady_clock::now());
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_FALSE(r.value().has_value()) << text << " answered " << r.value().value_or("");
  }
}

// A pathological expression is answered or refused, never left running or allowed to take the
// memory: afterwards the calculator answers the next one at once. Each row says which: the
// powers too large to work out are answered as powers, the factorials of huge numbers run into
// the time limit, and numbers whose printing alone would run past it are refused before it.
TEST(ModuleCalculator, AnswersOrRefusesPathologicalExpressionsAndStaysUsable) {
  const auto calc = real_calculator();
  struct Case {
    const char* text;
    const char* answer;  // or the refusal
  };
  const std::string too_long(services::kCalcTooLong);
  const std::string too_large(services::kCalcTooLarge);
  const Case cases[] = {
      {"10^10^10^10", "10^(10^10000000000)"},
      {"2^2^2^2^2^2", "2^2.003529930406846e19728"},
      {"9^9^9", "9^387420489"},
      {"exp(10^9)", "2.718281828459045^1000000000"},
      {"99999999!", too_long.c_str()},
      {"(10^9)!", too_long.c_str()},
      {"factorial(10^7)", too_long.c_str()},
      // An approximate 1e99999999: its power, double and half are printed from a decimal
      // exponent of a hundred million.
      {"1e99999999^9", too_large.c_str()},
      {"(1e99999999)*2", too_large.c_str()},
      {"(1e-99999999)*2", too_large.c_str()},
      // Exact, of millions of bits.
      {"(3/7)^999999", too_large.c_str()},
      // Large but printed at once.
      {"(1e100000)*2.5", "2.5e100000"},
  };
  for (const Case& c : cases) {
    const Result<std::optional<std::string>> r = calc->calculate(c.text, std::chrono::steady_clock::now());
    const std::string got = r.ok() ? r.value().value_or("(no calculation)") : r.error();
    EXPECT_EQ(got, c.answer) << c.text;
    const Result<std::optional<std::string>> next = calc->calculate("1+1", std::chrono::steady_clock::now());
    ASSERT_TRUE(next.ok() && next.value()) << "after " << c.text;
    EXPECT_EQ(*next.value(), "2") << "after " << c.text;
  }
}

// A calculation the library does not give up in time is refused at the limit, while the
// library still holds it; the next one waits for the library and is answered.
TEST(ModuleCalculator, RefusesACalculationThatOutrunsTheLimitWithoutWaitingForIt) {
  const auto calc = make_module_calculator({ZB_STALLING_CALC_MODULE_PATH});
  const Result<std::optional<std::string>> r = calc->calculate("stall", std::chrono::steady_clock::now());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), services::kCalcTooLong);
  void* module = dlopen(ZB_STALLING_CALC_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << "opened by the calculator";
  const auto stalling = reinterpret_cast<bool (*)()>(dlsym(module, "stand_in_stalling"));
  const auto release = reinterpret_cast<void (*)()>(dlsym(module, "stand_in_release"));
  ASSERT_TRUE(stalling && release);
  EXPECT_TRUE(stalling()) << "refused while the module still calculates";
  release();
  const Result<std::optional<std::string>> next = calc->calculate("1+1", std::chrono::steady_clock::now());
  ASSERT_TRUE(next.ok() && next.value());
  EXPECT_EQ(*next.value(), "2");
  dlclose(module);
}

// A calculation asked while the library still holds an earlier one that outran its limit is
// refused at its own limit, counted from when it was asked, and the library never takes it: the
// person's next keystroke is not held behind the stalled one.
TEST(ModuleCalculator, TheLimitCountsFromWhenTheCalculationWasAsked) {
  void* module = dlopen(ZB_STALLING_CALC_MODULE_PATH, RTLD_NOW);
  ASSERT_NE(module, nullptr);
  reinterpret_cast<void (*)()>(dlsym(module, "stand_in_rearm"))();
  const auto calc = make_module_calculator({ZB_STALLING_CALC_MODULE_PATH});
  ASSERT_EQ(calc->calculate("stall", std::chrono::steady_clock::now()).error(), services::kCalcTooLong);
  const auto stalling = reinterpret_cast<bool (*)()>(dlsym(module, "stand_in_stalling"));
  const auto release = reinterpret_cast<void (*)()>(dlsym(module, "stand_in_release"));
  const auto handed = reinterpret_cast<unsigned (*)()>(dlsym(module, "stand_in_handed"));
  ASSERT_TRUE(stalling && release && handed);
  ASSERT_TRUE(stalling());
  const unsigned before = handed();
  // On its own thread, so a calculator that waited for the library could not hold the test.
  auto next = std::async(std::launch::async, [&] { return calc->calculate("1+1", std::chrono::steady_clock::now()); });
  const bool answered = next.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!answered) release();  // so the waiting thread, and the test with it, can end
  ASSERT_TRUE(answered) << "waited behind the stalled one";
  const Result<std::optional<std::string>> r = next.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), services::kCalcTooLong);
  EXPECT_TRUE(stalling()) << "answered while the library still held the earlier one";
  release();
  const Result<std::optional<std::string>> after = calc->calculate("2+2", std::chrono::steady_clock::now());
  ASSERT_TRUE(after.ok() && after.value());
  EXPECT_EQ(*after.value(), "2");
  EXPECT_EQ(handed() - before, 1u) << "the refused one never reached the library, the later one did";
  dlclose(module);
}

TEST(ModuleCalculator, WithoutItsModuleEveryCalculationIsUnavailable) {
  const auto calc = make_module_calculator({"/nonexistent/zibrel-calc.so", "/etc/hostname"});
  for (int i = 0; i < 2; ++i) {
    const Result<std::optional<std::string>> r = calc->calculate("1+1", std::chrono::steady_clock::now());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), services::kCalcUnavailable);
  }
}

TEST(ModuleCalculator, TheCommandAnswersThroughTheDispatcher) {
  const auto calc = real_calculator();
  Services services;
  services.calculator = calc.get();
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state(nullptr);
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  const auto call = [&](const std::string& text) {
    std::optional<Answer> answer;
    dispatcher.dispatch("calculate", Json{{"text", text}}, "main", [&](Answer a) { answer = std::move(a); });
    tasks.run_all();
    return answer ? std::move(*answer) : Answer(make_error("no answer"));
  };
  const Answer four = call("  2+2 ");
  ASSERT_TRUE(four.ok()) << four.error();
  EXPECT_EQ(four.value(), (Json{{"result", "4"}}));
  const Answer none = call("spider-man 2");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value(), (Json{{"result", nullptr}}));
}

TEST(GtkClipboard, AnotherClientReadsTheCopiedText) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const auto clipboard = make_gtk_clipboard();
  // Two texts in a row: the second replaces the first, byte for byte (UTF-8 included).
  for (const std::string text : {std::string("4"), std::string("22.2 \xC2\xB0" "C")}) {
    ASSERT_TRUE(clipboard->set_text(text).ok());
    testing_support::ChildResult read;
    // The program serves its selection from GTK's loop, so the reader runs beside it.
    testing_support::on_worker_beside_gtk_loop(
        [&] { read = testing_support::run_child({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, {}); });
    EXPECT_EQ(read.exit_code, 0);
    EXPECT_EQ(read.out, text);
  }
}

}  // namespace
}  // namespace zb::linux_platform
