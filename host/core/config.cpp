/*
 * Supplies the program's fixed identity and window settings, and builds the content policy text
 * for its pages. The settings are one constant table handed out by reference; the policy is put
 * together anew on each call from fixed directives and the caller's script sources. The two
 * functions share no state, so their order of use is free.
 */
#include "config.hpp"

namespace zb {

const AppConfiguration& app_configuration() {
  // Built on the first call, which C++ makes thread-safe, then shared by every caller. The
  // initialisers name their fields and must keep the order in which the structs declare them.
  static const AppConfiguration config{
      .identity =
          {
              .product_name = "Zibrel Toolbar",
              .version = "1.0.0",
              .identifier = "com.zibrel.toolbar",
              .app_name = "zibrel-toolbar",
              .authors = "Zibrel",
              .description = "Zibrel Toolbar - barre de recherche et de lancement Zibrel",
          },
      .windows = {{
          {.label = kMainLabel,
           .page = "index.html",
           .title = "Zibrel Toolbar",
           .position = std::array<double, 2>{0, 0},
           .centered = false,
           .width = 1400,
           .height = 64,
           .resizable = false,
           .decorations = false,
           .transparent = true,
           .visible = false,
           .always_on_top = true,
           .skip_taskbar = false,
           .shadow = true,
           .focus = true},
          {.label = kSplashLabel,
           .page = "splash.html",
           .title = "Zibrel Toolbar",
           .position = std::nullopt,
           .centered = true,
           .width = 440,
           .height = 520,
           .resizable = false,
           .decorations = false,
           .transparent = false,
           .visible = true,
           .always_on_top = true,
           .skip_taskbar = true,
           .shadow = true,
           .focus = true,
           .background = "#191022"},
      }},
  };
  return config;
}

// Sources go in verbatim: each must already carry its single quotes and contain no semicolon,
// which would end the directive early.
std::string page_content_security_policy(std::span<const std::string_view> inline_script_sources) {
  auto list = [](auto&& sources) {
    std::string out;
    for (std::string_view source : sources) {
      // The leading space separates the first source from 'self'; an empty span adds nothing.
      out += ' ';
      out += source;
    }
    return out;
  };
  // Styles stay open to inline rules: the splash page carries its own, and a style cannot run
  // code; what a style could fetch is held by the image and font rules.
  return "default-src 'none'; script-src 'self'" + list(inline_script_sources) +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data:"
         "; font-src 'self' data:; connect-src 'self'"
         "; media-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'"
         "; frame-ancestors 'none'; base-uri 'self'; form-action 'none'";
}

}  // namespace zb
