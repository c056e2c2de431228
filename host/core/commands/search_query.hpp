#pragma once
// The text of the searches as the box types it ("search_apps", "search_windows",
// "search_files"): one rule for what is refused and what finds nothing.
#include <optional>
#include <string>

#include "bridge/command.hpp"
#include "services/app_ids.hpp"

namespace zb::commands {

/// The first argument trimmed of Unicode White_Space, or what the command answers at once:
/// `kInvalidAppQuery` for text that is not valid UTF-8 or too long, an empty list for no text.
struct SearchQuery {
  std::string text;
  std::optional<Answer> answer;
};

inline SearchQuery validated_query(const Args& args) {
  std::optional<std::string> query = services::validate_app_query(args.text(0));
  if (!query) return {{}, make_error(std::string(services::kInvalidAppQuery))};
  if (query->empty()) return {{}, Answer(Json::array())};
  return {std::move(*query), std::nullopt};
}

}  // namespace zb::commands
