#pragma once
// How a typed text becomes a file search: a path to complete ("/usr/sh", "~/Doc") or words
// to find among the recently used files and in the desktop's index; how the two lists become
// one; and which paths the page may ask to open.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/found_files.hpp"

namespace zb::services {

inline constexpr std::string_view kInvalidFilePath = "chemin de fichier invalide";
inline constexpr std::string_view kNoFileFinder = "service de fichiers indisponible";
inline constexpr std::string_view kFileNotOpenable = "ce fichier ne s'ouvre pas depuis la barre";
inline constexpr std::string_view kNoFileHandler = "aucune application pour ouvrir ce fichier";
inline constexpr std::string_view kFileNotFound = "ce fichier n'est pas parmi ceux que la recherche a trouvés";

/// How many files one search answers.
inline constexpr std::size_t kMaxFileResults = 4;
/// The most words of one text looked for in the desktop's index; the others are not.
inline constexpr std::size_t kMaxIndexWords = 8;
/// The most entries read from one folder to complete a path.
inline constexpr std::size_t kMaxFolderEntries = 2000;

/// A typed path split into the folder to list and the start of the name: "/usr/sh" →
/// {"/usr/", "sh"}; "~/Doc" → {home + "/", "Doc"}. Nothing for text that is not a path, for a
/// path with a "." or ".." component, or with "~" and no home.
struct PathCompletion {
  std::string dir;
  std::string prefix;
};
std::optional<PathCompletion> path_completion(std::string_view typed, std::string_view home);

/// The words of a text as the index is asked for them: split at ASCII blanks, each once, in
/// their order, at most `kMaxIndexWords`.
std::vector<std::string> index_words(std::string_view text);

/// The recent files first, in their order, then the index's that are not among them (by
/// path), at most `limit` in all.
std::vector<FoundFile> merge_found_files(std::vector<FoundFile> recent, std::vector<FoundFile> indexed,
                                         std::size_t limit);

/// A path the page may ask to open: absolute, valid UTF-8, at most 4096 bytes, no NUL, no "."
/// or ".." component.
std::optional<std::string> validate_file_path(std::string_view raw);

}  // namespace zb::services
