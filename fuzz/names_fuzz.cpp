// The checks on what the page names: a program name passes only as 1 to 64 bytes of the allowed
// ASCII characters once trimmed, and is started only when its lower-case form is on the list; a
// web address passes only trimmed, 6 to 2048 bytes, beginning "https://" or "http://", and a
// refusal is one of the two texts, the length being judged first; a key combination passes only
// when its canonical text reads back as the same combination.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "hotkey/accelerator.hpp"
#include "services/app_names.hpp"
#include "services/url_check.hpp"
#include "text/text.hpp"

namespace {

bool allowed_in_name(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view(" +-._").find(c) != std::string_view::npos;
}

void check_app_name(std::string_view raw) {
  namespace s = zb::services;
  const std::string_view trimmed = zb::text::trim_unicode_ws(raw);
  const bool should_pass = !trimmed.empty() && trimmed.size() <= 64 &&
                           std::all_of(trimmed.begin(), trimmed.end(), allowed_in_name);
  const auto name = s::validate_app_name(raw);
  ZB_FUZZ_CHECK(name.has_value() == should_pass);
  if (!name) return;
  ZB_FUZZ_CHECK(*name == trimmed);
  // What reaches a launcher can hold no quote, separator, drive colon or control byte.
  ZB_FUZZ_CHECK(name->find_first_of("\"'/\\:\t\r\n%&|;<>$`") == std::string::npos);
  ZB_FUZZ_CHECK(name->front() != ' ' && name->back() != ' ');

  const std::string lower = s::ascii_lower(*name);
  ZB_FUZZ_CHECK(lower.size() == name->size());
  const bool listed = std::find(s::ALLOWED_APPS.begin(), s::ALLOWED_APPS.end(), lower) != s::ALLOWED_APPS.end();
  ZB_FUZZ_CHECK(s::is_allowed_app(*name) == listed);
  if (listed) ZB_FUZZ_CHECK(lower.ends_with(".exe") || lower.ends_with(".cmd"));
}

void check_url(std::string_view raw) {
  namespace s = zb::services;
  const std::string_view trimmed = zb::text::trim_unicode_ws(raw);
  const auto checked = s::check_open_url(raw);
  if (trimmed.size() < 6 || trimmed.size() > 2048) {
    ZB_FUZZ_CHECK(!checked.ok() && checked.error() == s::kInvalidUrl);
  } else if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) {
    ZB_FUZZ_CHECK(!checked.ok() && checked.error() == s::kSchemeNotAllowed);
  } else {
    ZB_FUZZ_CHECK(checked.ok() && checked.value() == trimmed);
  }
}

// A key combination read from the settings panel: what passes has a key and reads back from its
// canonical text as the same combination; what is refused says why with one of the fixed texts.
void check_accelerator(std::string_view raw) {
  namespace h = zb::hotkey;
  const auto acc = h::parse_accelerator(raw);
  if (!acc) {
    const std::string& e = acc.error();
    ZB_FUZZ_CHECK(e == h::kEmpty || e == h::kTooLong || e == h::kUnknownKey || e == h::kUnknownModifier ||
                  e == h::kRepeatedModifier || e == h::kNoKey || e == h::kNeedsModifier);
    return;
  }
  ZB_FUZZ_CHECK(!acc.value().key.empty());
  const std::string text = h::accelerator_text(acc.value());
  const auto again = h::parse_accelerator(text);
  ZB_FUZZ_CHECK(again.ok() && again.value() == acc.value());
  ZB_FUZZ_CHECK(h::accelerator_text(again.value()) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_app_name(text);
  check_url(text);
  check_accelerator(text);
  return 0;
}
