// The searches of the box ("search_apps", "search_windows", "search_files") read their text
// by one rule: refused when not UTF-8 or too long, nothing asked of any service for blank text.
#include <gtest/gtest.h>

#include "fakes/services_harness.hpp"
#include "services/app_ids.hpp"

namespace zb {
namespace {

TEST(SearchQuery, EverySearchRefusesBadTextAndAnswersBlankTextWithNothing) {
  // No service wired: a blank text is answered before any is needed.
  fakes::ServicesHarness h;
  for (const char* command : {"search_apps", "search_windows", "search_files"}) {
    SCOPED_TRACE(command);
    for (const std::string& blank : {std::string(), std::string("   "), std::string("\t\xE2\x80\x83\n")}) {
      const Answer a = h.call(command, {{"query", blank}});
      ASSERT_TRUE(a.ok()) << a.error();
      EXPECT_EQ(a.value(), Json::array());
    }
    for (const std::string& bad : {std::string("caf\xC3"), std::string(201, 'a'), std::string("\xFF")}) {
      const Answer a = h.call(command, {{"query", bad}});
      ASSERT_FALSE(a.ok());
      EXPECT_EQ(a.error(), services::kInvalidAppQuery);
    }
    // Long blanks around a short text are trimmed before the length is judged.
    const Answer padded = h.call(command, {{"query", std::string(300, ' ') + "x" + std::string(300, ' ')}});
    EXPECT_TRUE(padded.ok() || padded.error() != services::kInvalidAppQuery) << "a text: asked of the service";
  }
}

}  // namespace
}  // namespace zb
