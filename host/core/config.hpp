#pragma once
// The built-in configuration: fixed at build time, read by the shell at start.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zb {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view app_name;
  std::string_view authors;
  std::string_view description;
};

struct WindowSpec {
  std::string_view label;
  std::string_view page;  // asset path without the leading "/"
  std::string_view title;
  std::optional<std::array<double, 2>> position;  // logical, outer top-left
  bool centered;
  double width;  // logical inner size
  double height;
  bool resizable;
  bool decorations;
  bool transparent;
  bool visible;
  bool always_on_top;
  bool skip_taskbar;
  bool shadow;
  bool focus;
  /// What an opaque window shows until its page has painted ("#rrggbb"): the page's own
  /// background, so the first frame a person sees is the page's colour, not the toolkit's.
  std::string_view background = {};
};

struct AppConfiguration {
  AppIdentity identity;
  std::array<WindowSpec, 2> windows;
};

/// The one configuration of the program.
const AppConfiguration& app_configuration();

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kSplashLabel = "splash";

/// The maker's public web address, shown on the splash and used by the legal links.
inline constexpr std::string_view kMakerSite = "https://zibrel.com";

/// The content security policy served with every page of ours: scripts only from our own files
/// and the pages' own inline scripts (their 'sha256-…' digests), no eval, no frames, workers or
/// plug-ins; images from our files (site icons included, which the host fetches) and data: URLs;
/// connections to our files only. Nothing a page asks for leaves the machine.
std::string page_content_security_policy(std::span<const std::string_view> inline_script_sources);

}  // namespace zb
