// The "open_url" checks: trimming, byte length first, then the exact web scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fakes/services_harness.hpp"
#include "services/url_check.hpp"

namespace zb {
namespace {

// "é" is two bytes, so these lengths only come out right when every byte counts.
std::string url_of_bytes(std::size_t bytes) {
  // These are 20 bytes, the least this can return. For 2048 the loop adds 1014 two-byte letters
  // and fits exactly; for 2049 one byte is left and becomes an "x".
  std::string u = "https://example.com/";
  while (u.size() + 2 <= bytes) u += "\u00e9";
  if (u.size() < bytes) u += 'x';
  return u;
}

struct UrlCase {
  const char* label;
  std::string raw;
  const char* error;  // nullptr: opened
  // What the opener must receive, after trimming; left empty for refused cases, where the test
  // returns before reading it.
  std::string opened = {};
};

class OpenUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, ChecksThenHandsTheTrimmedAddressOver) {
  const UrlCase& c = GetParam();
  fakes::ServicesHarness h;
  const Answer a = h.call("open_url", {{"url", c.raw}});
  if (c.error) {
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.error);
    EXPECT_TRUE(h.opener.opened.empty()) << "the desktop must not see a refused address";
    return;
  }
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), Json(nullptr));
  // The whole list is compared, so an address handed over twice would fail too.
  EXPECT_EQ(h.opener.opened, std::vector<std::string>{c.opened});
}

INSTANTIATE_TEST_SUITE_P(
    Services, OpenUrl,
    ::testing::Values(
        UrlCase{"https", "https://example.com/?q=a", nullptr, "https://example.com/?q=a"},
        UrlCase{"http", "http://example.com", nullptr, "http://example.com"},
        UrlCase{"white_space_around_inner_blank_kept", " \t\r\nhttps://x.org/a b\n\t ", nullptr,
                "https://x.org/a b"},
        UrlCase{"unicode_white_space_around", "\u3000https://x.org\u00a0", nullptr, "https://x.org"},
        UrlCase{"bare_http_prefix", "http://", nullptr, "http://"},
        UrlCase{"exactly_2048_bytes", url_of_bytes(2048), nullptr, url_of_bytes(2048)},
        UrlCase{"2048_after_trimming", "  " + url_of_bytes(2048) + "\n", nullptr, url_of_bytes(2048)},
        UrlCase{"2049_bytes", url_of_bytes(2049), "url invalide"},
        UrlCase{"upper_case_scheme", "HTTPS://example.com", "protocole non autorisé"},
        UrlCase{"partly_upper_case_scheme", "Http://example.com", "protocole non autorisé"},
        UrlCase{"ftp", "ftp://example.com", "protocole non autorisé"},
        UrlCase{"file", "file:///etc/passwd", "protocole non autorisé"},
        UrlCase{"javascript", "javascript:alert(1)", "protocole non autorisé"},
        UrlCase{"mailto", "mailto:a@b.fr", "protocole non autorisé"},
        UrlCase{"missing_slash", "https:/example.com", "protocole non autorisé"},
        UrlCase{"leading_other_character", "xhttps://example.com", "protocole non autorisé"},
        UrlCase{"six_bytes", "https:", "protocole non autorisé"},
        UrlCase{"five_bytes", "ftp:/", "url invalide"},
        UrlCase{"short_after_trimming", "   http   ", "url invalide"},
        UrlCase{"empty", "", "url invalide"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(OpenUrlCommand, LengthsCountBytesNotCharacters) {
  // The cases at the limit rest on this helper, so its lengths are checked first.
  ASSERT_EQ(url_of_bytes(2048).size(), 2048u);
  ASSERT_EQ(url_of_bytes(2049).size(), 2049u);
  const std::string u = url_of_bytes(2049);
  // In UTF-8 the bytes after a character's first have 10 as their top bits, so counting the others
  // counts characters: 20 + 1014 + 1 = 1035 for these 2049 bytes.
  const auto characters = std::count_if(u.begin(), u.end(), [](char c) { return (c & 0xC0) != 0x80; });
  EXPECT_LT(characters, 2048) << "the 2049-byte case must be short in characters to catch a character count";
}

TEST(OpenUrlCommand, PassesTheOpenerErrorOnAndNeedsAnOpener) {
  fakes::ServicesHarness h;
  h.opener.fail = "Failed to find default application for content type ‘x-scheme-handler/https’";
  Answer a = h.call("open_url", {{"url", "https://example.com"}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), *h.opener.fail);

  // The address is one that passes the checks, so the error can only come from the missing opener.
  h.services.opener = nullptr;
  a = h.call("open_url", {{"url", "https://example.com"}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "service d'ouverture indisponible");
}

}  // namespace
}  // namespace zb
