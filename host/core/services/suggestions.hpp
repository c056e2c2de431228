#pragma once
// Search suggestions: which built-in sites have a public suggestion service, the address of a
// request, and one reader per answer form.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/http.hpp"
#include "result.hpp"

namespace zb::services {

/// The answer forms the providers use.
enum class SuggestForm {
  /// ["typed", ["s1", "s2", …], …]: the OpenSearch suggestions array.
  OpenSearch,
  /// [{"phrase": "s1"}, {"phrase": "s2"}, …].
  PhraseList,
  /// name(["typed", [["s1", …], ["s2", …]], …]): a script call around nested arrays.
  ScriptCall,
  /// {"suggestions": [{"value": "s1"}, {"value": "s2"}, …], …}.
  ValueObjects,
};

struct SuggestProvider {
  /// The built-in site id the page sends ("google").
  std::string_view site;
  /// Scheme and host of the provider's service.
  std::string_view base;
  /// Path and query up to the text, which goes last as the value of the final parameter.
  std::string_view path_query;
  SuggestForm form;
};

/// The built-in sites with a suggestion service, each with its provider.
std::span<const SuggestProvider> suggest_providers();
const SuggestProvider* find_suggest_provider(std::string_view site);

/// At most this many suggestions are answered; the page shows fewer.
inline constexpr std::size_t kMaxSuggestions = 10;
/// A longer suggestion is dropped rather than cut.
inline constexpr std::size_t kMaxSuggestionBytes = 200;
/// A longer typed text is refused: no provider completes a paragraph.
inline constexpr std::size_t kMaxSuggestTextBytes = 500;
/// The bounds of one suggestion request: suggestions late by more than this are of no use, and
/// a provider's address redirected elsewhere (any host, loopback included) is not followed.
inline constexpr RequestLimits kSuggestLimits{2000, std::size_t{256} << 10, true, false};

inline constexpr std::string_view kNoSuggestProvider = "site sans suggestions";
inline constexpr std::string_view kSuggestTextTooLong = "texte trop long";
inline constexpr std::string_view kUnexpectedSuggestForm = "suggestions: forme de réponse inattendue";

/// Every byte but the RFC 3986 unreserved characters percent-encoded, as in a query value.
std::string encode_query_value(std::string_view text);

/// base_override (a trailing "/" ignored) or the provider's base, then its path and query, then
/// the encoded text.
std::string suggest_url(const SuggestProvider& provider, std::string_view base_override, std::string_view text);

/// The suggestions of an answer body in the given form, in the provider's order: strings only,
/// with invisible and direction-control characters dropped, trimmed, without blank ones, ones with control characters, over-long ones and repeats, at most
/// kMaxSuggestions. An error ("json: …" or kUnexpectedSuggestForm) when the body is not of
/// that form.
Result<std::vector<std::string>> read_suggestions(SuggestForm form, std::string_view body);

}  // namespace zb::services
