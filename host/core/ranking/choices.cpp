/*
 * Remembers which row was chosen for a typed text and turns that memory into weights for the
 * ranking. The record, for_text and clear methods take the mutex, and the helpers ending in
 * _locked rely on it being held. Recording and looking up load the file once, then work on the
 * list in memory; recording and clearing write the whole list back. Texts are stored and compared
 * in the form normalised_text gives, so a choice made for "Écran" is found again under "ecran".
 */
#include "ranking/choices.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "ranking/name_match.hpp"
#include "text/text.hpp"

namespace zb::ranking {
namespace {

bool valid_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxChoiceKeyBytes || !text::is_valid_utf8(key)) return false;
  return std::none_of(key.begin(), key.end(), [](char c) {
    // Compared unsigned: where char is signed, the bytes of accented letters would be negative and
    // count as control characters.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

}  // namespace

double faded(double weight, std::int64_t at, std::int64_t now) {
  // A clock set back makes no choice stronger than it was.
  const double age = static_cast<double>(std::max<std::int64_t>(0, now - at));
  // A weight of 2 made 30 days ago gives 2 × 2^-1 = 1; after 90 days it gives 0.25.
  return weight * std::exp2(-age / kHalfLifeSeconds);
}

double Learnt::weight(const std::string& key) const {
  const auto it = weights.find(key);
  return it == weights.end() ? 0.0 : it->second;
}

bool Learnt::chosen_here(const std::string& key) const {
  const auto it = here.find(key);
  // for_text prunes only the other map, so the floor is applied here. A tie with the web search
  // gives false, and so does the web key itself.
  if (it == here.end() || it->second < kLearntFloor) return false;
  const auto web = here.find(std::string(kWebKey));
  return web == here.end() || it->second > web->second;
}

Result<std::string> ChoiceMemory::path_locked() {
  if (!files_) return make_error("no files");
  // The data folder where one is offered, else the configuration folder.
  Result<std::string> dir = files_->data_dir();
  if (!dir) return dir;
  return dir.value() + "/" + std::string(kChoicesFileName);
}

void ChoiceMemory::load_locked() {
  if (loaded_) return;
  // Set before reading, so a missing or malformed file counts as no choices and is not tried
  // again.
  loaded_ = true;
  const Result<std::string> path = path_locked();
  if (!path) return;
  const std::optional<std::string> bytes = files_->read_file(path.value(), kMaxChoicesBytes);
  if (!bytes) return;
  // With exceptions off, bad JSON gives a discarded value, which the object test below refuses.
  const nlohmann::json j = nlohmann::json::parse(*bytes, nullptr, false);
  if (!j.is_object() || !j.contains("choices") || !j["choices"].is_array()) return;
  for (const nlohmann::json& c : j["choices"]) {
    // An entry is [text, key, weight, time]; a malformed one is skipped and the rest still load.
    if (!c.is_array() || c.size() != 4 || !c[0].is_string() || !c[1].is_string() || !c[2].is_number() ||
        !c[3].is_number_integer())
      continue;
    const std::string text = c[0].get<std::string>();
    const std::string key = c[1].get<std::string>();
    const double weight = c[2].get<double>();
    if (text.empty() || text.size() > kMaxChoiceTextBytes || !text::is_valid_utf8(text) || !valid_key(key) ||
        !std::isfinite(weight) || weight <= 0 || weight > 1e6)
      continue;
    choices_.push_back(Choice{normalised_text(text), key, weight, c[3].get<std::int64_t>()});
    if (choices_.size() == kMaxChoices) break;
  }
}

Status ChoiceMemory::save_locked() {
  const Result<std::string> path = path_locked();
  if (!path) return {};  // nowhere to keep them: they last the session
  nlohmann::json list = nlohmann::json::array();
  for (const Choice& c : choices_) list.push_back(nlohmann::json::array({c.text, c.key, c.weight, c.at}));
  const std::string dir = path.value().substr(0, path.value().find_last_of('/'));
  if (Status s = files_->create_dirs(dir); !s) return s;
  return files_->write_file_atomic(path.value(), nlohmann::json{{"choices", list}}.dump());
}

Status ChoiceMemory::record(std::string_view typed, std::string_view key, std::int64_t now) {
  if (typed.size() > kMaxChoiceTextBytes || !text::is_valid_utf8(typed) || !valid_key(key))
    return make_error(std::string(kInvalidChoice));
  const std::string text = normalised_text(typed);
  if (text.empty()) return make_error(std::string(kInvalidChoice));
  std::lock_guard<std::mutex> lock(mutex_);
  load_locked();
  const auto same = std::find_if(choices_.begin(), choices_.end(),
                                 [&](const Choice& c) { return c.text == text && c.key == key; });
  if (same != choices_.end()) {
    // The old weight fades before the new choice adds 1: a weight of 1 from 30 days ago becomes
    // 0.5 + 1 = 1.5.
    same->weight = faded(same->weight, same->at, now) + 1.0;
    same->at = std::max(same->at, now);
  } else {
    if (choices_.size() >= kMaxChoices) {
      // Weights date from different times, so they are faded to now before comparing: 3 from 90
      // days ago (0.375) goes before 1 from 30 days ago (0.5).
      const auto faintest = std::min_element(choices_.begin(), choices_.end(), [&](const Choice& a, const Choice& b) {
        return faded(a.weight, a.at, now) < faded(b.weight, b.at, now);
      });
      choices_.erase(faintest);
    }
    choices_.push_back(Choice{text, std::string(key), 1.0, now});
  }
  return save_locked();
}

Learnt ChoiceMemory::for_text(std::string_view typed, std::int64_t now) {
  Learnt out;
  const std::string text = normalised_text(typed);
  if (text.empty()) return out;
  std::lock_guard<std::mutex> lock(mutex_);
  load_locked();
  for (const Choice& c : choices_) {
    if (!c.text.starts_with(text)) continue;
    const double w = faded(c.weight, c.at, now);
    // The text is already known to be a prefix, so equal sizes mean equal texts. For "fire", a
    // choice made for "firefox" adds half its weight and leaves the exact-text map alone.
    if (c.text.size() == text.size()) {
      out.weights[c.key] += w;
      out.here[c.key] += w;
    } else {
      out.weights[c.key] += w * kBeginningShare;
    }
  }
  // A faded choice lifts nothing.
  std::erase_if(out.weights, [](const auto& kv) { return kv.second < kLearntFloor; });
  return out;
}

Status ChoiceMemory::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Marked as loaded without reading, so a later call in this run cannot bring the forgotten
  // choices back, even if the write fails.
  loaded_ = true;
  choices_.clear();
  return save_locked();
}

}  // namespace zb::ranking
