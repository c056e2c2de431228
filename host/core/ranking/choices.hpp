#pragma once
// What the person chose in the results panel, per text: a row chosen for a text rises for that
// text and for its beginnings, and the choice fades with age. Kept in one small file of the
// program's data folder, replaced atomically after every choice.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ports/files.hpp"
#include "result.hpp"

namespace zb::ranking {

inline constexpr std::string_view kChoicesFileName = "choices.json";
/// Distinct (text, row) pairs kept; past it the faintest goes.
inline constexpr std::size_t kMaxChoices = 400;
/// A larger file is not ours: it reads as no choices.
inline constexpr std::size_t kMaxChoicesBytes = 256 * 1024;
/// A choice counts half as much after this many seconds (30 days).
inline constexpr double kHalfLifeSeconds = 30.0 * 86400.0;
/// Below this weight a remembered choice no longer lifts a row.
inline constexpr double kLearntFloor = 0.25;
/// A choice made for a longer text counts this much for its beginnings.
inline constexpr double kBeginningShare = 0.5;
/// The longest text and row key remembered, in bytes.
inline constexpr std::size_t kMaxChoiceTextBytes = 200;
inline constexpr std::size_t kMaxChoiceKeyBytes = 300;
/// The row key of the web search.
inline constexpr std::string_view kWebKey = "web";

inline constexpr std::string_view kInvalidChoice = "choix invalide";

/// What remembered choices say of the rows for one typed text.
struct Learnt {
  /// A row's weight for this text and its beginnings; 0 for a row never chosen.
  double weight(const std::string& key) const;
  /// Whether the row was chosen for exactly this text more than the web search was (it then
  /// goes above the web row).
  bool chosen_here(const std::string& key) const;

  std::unordered_map<std::string, double> weights;
  std::unordered_map<std::string, double> here;
};

class ChoiceMemory {
 public:
  /// `files` may be null (nothing is kept across runs). The file is read at the first use.
  explicit ChoiceMemory(ConfigFiles* files) : files_(files) {}

  /// Remembers that the row `key` was chosen for `typed` at `now` (seconds since the epoch) and
  /// writes the file. A key must be 1 to 300 bytes of printable UTF-8, a text not blank and
  /// at most 200 bytes: else `kInvalidChoice` and nothing changes.
  Status record(std::string_view typed, std::string_view key, std::int64_t now);
  /// The weights of every row for a typed text at `now`.
  Learnt for_text(std::string_view typed, std::int64_t now);
  /// Forgets every choice and writes the empty file.
  Status clear();

 private:
  struct Choice {
    std::string text;  // normalised
    std::string key;
    double weight;     // as of `at`
    std::int64_t at;
  };
  void load_locked();
  Status save_locked();
  Result<std::string> path_locked();

  ConfigFiles* files_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<Choice> choices_;
};

/// The weight of a choice of weight `weight` made at `at`, seen at `now`.
double faded(double weight, std::int64_t at, std::int64_t now);

}  // namespace zb::ranking
