// "rank_names": the ranking of rows whose names the page holds itself (the session actions in
// the person's language): `rows` is one line per row, its key then its names, separated by
// tabs. Answers, for each row that answers `query`, {key, rank} (commands/ranked.hpp), best first.
#include <algorithm>
#include <string_view>
#include <vector>

#include "bridge/command.hpp"
#include "commands/ranked.hpp"
#include "commands/search_query.hpp"
#include "text/text.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"query", ArgKind::Text}, {"rows", ArgKind::Text}};
// Far above the page's few rows; more is not a list of names.
constexpr std::size_t kMaxRows = 64;
constexpr std::size_t kMaxRowsBytes = 16 * 1024;
constexpr std::string_view kInvalidRows = "lignes invalides";

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, from)) {
    out.emplace_back(s.substr(from, at - from));
    from = at + 1;
  }
  out.emplace_back(s.substr(from));
  return out;
}

Answer body(const Args& args, CommandContext& ctx) {
  const SearchQuery query = validated_query(args);
  if (query.answer) return *query.answer;
  const std::string& rows = args.text(1);
  if (rows.size() > kMaxRowsBytes || !text::is_valid_utf8(rows)) return make_error(std::string(kInvalidRows));
  const std::vector<std::string> lines = split(rows, '\n');
  if (lines.size() > kMaxRows) return make_error(std::string(kInvalidRows));
  const ranking::Learnt learnt = learnt_for(ctx, query.text);
  std::vector<std::pair<std::string, ranking::RowRank>> found;
  for (const std::string& line : lines) {
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() < 2 || fields[0].empty()) continue;
    const std::string key = fields[0];
    fields.erase(fields.begin());
    const ranking::RowRank rank = ranking::rank_row(ranking::match_names(fields, {}, query.text), learnt, key);
    if (rank.score > 0) found.emplace_back(key, rank);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second.score > b.second.score; });
  Json list = Json::array();
  for (const auto& [key, rank] : found) list.push_back(Json{{"key", key}, {"rank", rank_json(rank, key)}});
  return list;
}
}  // namespace
// Serial: after the choices recorded before it.
extern const CommandDef rank_names{"rank_names", kArgs, Mode::Serial, body};
}  // namespace zb::commands
