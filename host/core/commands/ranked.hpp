#pragma once
// The ranking as the search commands answer it: every row carries its place for the typed
// text, and the key under which choosing it is remembered.
#include <chrono>
#include <cstdint>
#include <string>

#include "bridge/command.hpp"
#include "ranking/choices.hpp"
#include "ranking/row_rank.hpp"

namespace zb::commands {

inline std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// What the person chose before for this text; nothing when no memory is wired.
inline ranking::Learnt learnt_for(const CommandContext& ctx, const std::string& typed) {
  return ctx.services.choices ? ctx.services.choices->for_text(typed, now_seconds()) : ranking::Learnt{};
}

/// {"score", "aboveWeb", "choiceKey"}: the page orders every kind's rows by the score.
inline Json rank_json(const ranking::RowRank& rank, const std::string& choice_key) {
  return Json{{"score", rank.score}, {"aboveWeb", rank.above_web}, {"choiceKey", choice_key}};
}

}  // namespace zb::commands
