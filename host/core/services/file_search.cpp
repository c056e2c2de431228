/*
 * Splits typed text into either a folder and the start of a name or a short list of distinct
 * words, and joins two result lists into one. A completed path passes the same check as a path to
 * open, after "~/" has been replaced.
 */
#include "services/file_search.hpp"

#include <algorithm>
#include <set>

#include "text/text.hpp"

namespace zb::services {
namespace {

constexpr std::size_t kMaxPathBytes = 4096;

// Compares whole components, so "/a/..b" passes and "/a/.." does not. After a final slash the
// start equals the size, which substr accepts and answers with an empty part.
bool has_dot_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "." || part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<PathCompletion> path_completion(std::string_view typed, std::string_view home) {
  std::string path;
  if (typed.starts_with("~/")) {
    if (home.empty() || home.front() != '/') return std::nullopt;
    path = std::string(home);
    if (path.back() != '/') path += '/';
    path += typed.substr(2);
  } else if (typed.starts_with("/")) {
    path = std::string(typed);
  } else {
    return std::nullopt;
  }
  if (!validate_file_path(path)) return std::nullopt;
  // The check above guarantees a leading slash, so one is found here. "/usr/" gives the folder
  // "/usr/" and an empty prefix.
  const std::size_t slash = path.rfind('/');
  return PathCompletion{path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::vector<std::string> index_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size() && words.size() < kMaxIndexWords) {
    const std::size_t start = text.find_first_not_of(" \t\n\r\f\v", i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t\n\r\f\v", start), text.size());
    std::string word(text.substr(start, end - start));
    // Repeated words are dropped before they count towards the limit.
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
    i = end;
  }
  return words;
}

std::vector<FoundFile> merge_found_files(std::vector<FoundFile> recent, std::vector<FoundFile> indexed,
                                         std::size_t limit) {
  std::vector<FoundFile> out;
  std::set<std::string> seen;
  for (std::vector<FoundFile>* list : {&recent, &indexed}) {
    for (FoundFile& f : *list) {
      if (out.size() == limit) return out;
      // The set copies the path before the entry is moved out. Repeats within one list are dropped
      // too, and the first one seen wins.
      if (seen.insert(f.path).second) out.push_back(std::move(f));
    }
  }
  return out;
}

std::optional<std::string> validate_file_path(std::string_view raw) {
  if (raw.empty() || raw.front() != '/' || raw.size() > kMaxPathBytes) return std::nullopt;
  if (!text::is_valid_utf8(raw) || raw.find('\0') != std::string_view::npos) return std::nullopt;
  if (has_dot_component(raw)) return std::nullopt;
  return std::string(raw);
}

}  // namespace zb::services
