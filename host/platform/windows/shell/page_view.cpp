#include "windows/shell/page_view.hpp"

namespace zb::windows_platform {
namespace {

// The runtime's client key, under EdgeUpdate, for the machine (both views) and for the user.
constexpr const wchar_t* kRuntimeKeys[] = {
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
};

bool has_version(HKEY root, const wchar_t* key) {
  wchar_t version[64];
  DWORD size = sizeof version;
  if (RegGetValueW(root, key, L"pv", RRF_RT_REG_SZ, nullptr, version, &size) != ERROR_SUCCESS) return false;
  // An uninstalled runtime leaves "0.0.0.0" behind.
  return version[0] != L'\0' && std::wstring(version) != L"0.0.0.0";
}

}  // namespace

bool webview2_runtime_installed() {
  for (const wchar_t* key : kRuntimeKeys)
    if (has_version(HKEY_LOCAL_MACHINE, key) || has_version(HKEY_CURRENT_USER, key)) return true;
  return false;
}

Result<std::unique_ptr<PageViews>> find_page_views() {
  if (!webview2_runtime_installed())
    return make_error(
        "Zibrel Toolbar affiche ses pages avec le runtime Microsoft Edge WebView2, absent de cet ordinateur. "
        "Installez « Microsoft Edge WebView2 Runtime » (Evergreen) depuis le site de Microsoft, puis relancez "
        "Zibrel Toolbar.");
  return make_error(
      "Cette version de Zibrel Toolbar pour Windows ne contient pas encore l'affichage de ses pages : "
      "elle ne peut pas démarrer.");
}

}  // namespace zb::windows_platform
