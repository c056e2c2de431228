/*
 * Finds out whether a WebView2 runtime is installed, by asking the loader DLL that sits in the
 * program's own folder. Each step that can fail ends in a message, and find_page_views passes that
 * message on unchanged.
 */
#include "windows/shell/page_view.hpp"

#include <objbase.h>

#include "windows/system/process_win.hpp"

namespace zb::windows_platform {
namespace {

// WebView2Loader.dll's export that asks for the installed runtime without creating anything.
using GetRuntimeVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

constexpr const char* kRuntimeMissing =
    "Zibrel Toolbar affiche ses pages avec le runtime Microsoft Edge WebView2, absent de cet ordinateur. "
    "Installez « Microsoft Edge WebView2 Runtime » (Evergreen) depuis le site de Microsoft, puis relancez "
    "Zibrel Toolbar.";

}  // namespace

Result<std::wstring> webview2_runtime_version() {
  const Result<std::wstring> exe = executable_path();
  if (!exe) return make_error(exe.error());
  // Beside the program only: a loader found elsewhere on the search path is not ours.
  const std::wstring loader_path = exe.value().substr(0, exe.value().find_last_of(L'\\') + 1) + L"WebView2Loader.dll";
  // The path is absolute: a program at C:\App\x.exe gives C:\App\WebView2Loader.dll. With this
  // flag the DLL's own dependencies are looked for from its folder as well.
  HMODULE loader = LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!loader)
    return make_error("Le fichier WebView2Loader.dll manque à côté de zibrel-toolbar.exe : réinstallez Zibrel Toolbar.");
  const auto get = reinterpret_cast<GetRuntimeVersion>(
      reinterpret_cast<void*>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!get) return make_error("WebView2Loader.dll ne convient pas : réinstallez Zibrel Toolbar.");
  LPWSTR version = nullptr;
  // The null folder asks for the installed runtime, not for a copy in a given directory.
  const HRESULT hr = get(nullptr, &version);
  // A failed call, a null pointer and an empty string all mean there is no runtime. The loader
  // allocates the string, so it is released with CoTaskMemFree on both paths, and on success only
  // after being copied.
  if (FAILED(hr) || !version || !*version) {
    if (version) CoTaskMemFree(version);
    return make_error(kRuntimeMissing);
  }
  std::wstring out(version);
  CoTaskMemFree(version);
  return out;
}

Result<std::unique_ptr<PageViews>> find_page_views() {
  const Result<std::wstring> runtime = webview2_runtime_version();
  if (!runtime) return make_error(runtime.error());
  return make_error(
      "Cette version de Zibrel Toolbar pour Windows ne contient pas encore l'affichage de ses pages : "
      "elle ne peut pas démarrer.");
}

}  // namespace zb::windows_platform
