// Glue between the generated asset data and the table interface; compiled only into the
// program and the tests that check the real build output.
#include "assets.hpp"

namespace zb::generated {
extern const PackedAsset kEntries[];
extern const std::size_t kEntryCount;
extern const std::string_view kPolicySources[2];
extern const std::string_view kInlineScriptSources[];
extern const std::size_t kInlineScriptSourceCount;
extern const std::uint8_t kDefaultIcon[];
extern const std::size_t kDefaultIconSize;
}  // namespace zb::generated

namespace zb {

const AssetTable& embedded_assets() {
  static const AssetTable table({generated::kEntries, generated::kEntryCount});
  return table;
}

std::array<std::string_view, 2> script_policy_sources() {
  return {generated::kPolicySources[0], generated::kPolicySources[1]};
}

std::span<const std::string_view> inline_script_policy_sources() {
  return {generated::kInlineScriptSources, generated::kInlineScriptSourceCount};
}

std::span<const std::uint8_t> default_window_icon() {
  return {generated::kDefaultIcon, generated::kDefaultIconSize};
}

}  // namespace zb
