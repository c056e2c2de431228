#include "linux/shell/gtk_shell.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "linux/shell/favicon_scheme.hpp"
#include "linux/shell/web_sandbox.hpp"
#include "linux/shell/x11_window_state.hpp"
#include "services/desktop_language.hpp"
#include "window/desktop_rules.hpp"

namespace zb::linux_platform {
namespace {

constexpr const char* kMessageHandler = "zibrel";
// The web process's memory budget: it starts giving memory back at a third of it (the engine's
// conservative threshold), above the bar's settled footprint and below its start-up peak.
constexpr guint kWebProcessMemoryBudgetMiB = 400;
// Each check reads the web process's whole memory map (some 20 ms of a core): often enough to
// give the start-up memory back within the first half minute, rarely enough to cost little idle.
constexpr double kMemoryPollSeconds = 20;
// Captured before any page script runs, so a page cannot swap the channel out later.
constexpr const char* kPostExpression = "((h) => (m) => h.postMessage(m))(window.webkit.messageHandlers.zibrel)";

std::string origin_of(const char* uri) {
  if (!uri) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  if (!origin) return {};
  GCharPtr text(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  return text ? std::string(text.get()) : std::string();
}

bool is_our_page(const char* uri) { return origin_of(uri) == kOrigin; }

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string_view(type) == "wayland") || (display && *display);
}

int to_pixels(double v) { return static_cast<int>(std::lround(v)); }

GdkPixbuf* icon_pixbuf() {
  const auto icon = default_window_icon();
  if (icon.size() != kIconBytes) return nullptr;
  GBytes* bytes = g_bytes_new_static(icon.data(), icon.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide, kIconSide, kIconSide * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

struct MessageRoute {
  GtkShell* shell;
  std::string label;
  WebKitWebView* view;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // Our pages never leave our origin; links to the web go through "open_url" instead.
    if (!is_our_page(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
      !webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
    // WebKit's default for content it cannot show is a download.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;  // WebKit's default for everything else
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  // Text fields keep cut/copy/paste; elsewhere a browser menu (reload, back) makes no sense.
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Our pages have nothing to save to disk; a download can only come from a page misused.
  webkit_download_cancel(download);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* route = static_cast<MessageRoute*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  route->shell->deliver_message(route->label, route->view, text ? text.get() : "");
}

void free_route(gpointer data, GClosure*) { std::unique_ptr<MessageRoute>(static_cast<MessageRoute*>(data)); }

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  static_cast<GtkWindowHandle*>(data)->web_process_ended(static_cast<int>(reason));
  return FALSE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* handle = static_cast<GtkWindowHandle*>(data);
  handle->shell().window_gone(*handle);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  auto* bar = dynamic_cast<GtkWindowHandle*>(shell->window(kMainLabel));
  return bar ? bar->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "zibrel-toolbar");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

void on_theme_colour(GObject*, GParamSpec*, gpointer window) { gtk_widget_queue_draw(GTK_WIDGET(window)); }

// A compositing manager came or went: the bar's page hears of it (it keeps the bar opaque where
// none runs), and every window is drawn again in its new state.
void on_composited_changed(GdkScreen* screen, gpointer shell) {
  const bool composited = gdk_screen_is_composited(screen);
  auto* self = static_cast<GtkShell*>(shell);
  if (self->options().verbose)
    g_printerr("zibrel-toolbar: compositing manager %s\n", composited ? "running" : "gone");
  self->dispatch_page_event(std::string(kMainLabel), "zb-compositing",
                            composited ? R"({"composited":true})" : R"({"composited":false})");
  self->redraw_windows();
}

// An opaque window painted in its page's own background colour instead of the toolkit's, under
// the view: the frames before the page's first one show that colour.
gboolean paint_page_background(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* colour = static_cast<const GdkRGBA*>(data);
  cairo_save(cr);
  cairo_set_source_rgb(cr, colour->red, colour->green, colour->blue);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;  // the webview draws next
}

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); }

}  // namespace

GtkShell::GtkShell(const AppConfiguration& config, const AssetTable& assets, ShellOptions options)
    : config_(config),
      assets_(assets),
      options_(std::move(options)),
      page_policy_(page_content_security_policy(inline_script_policy_sources())) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr);
  // The start-up leaves the web process holding memory it no longer needs (the splash page, the
  // first layouts, the engine's caches), and with the default limit, the machine's whole memory,
  // nothing ever asks for it back. A budget fitted to two small pages makes the web process give
  // back what it can soon after the start and whenever it grows well past its usual size; it is
  // never killed for going over.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, kWebProcessMemoryBudgetMiB);
  webkit_memory_pressure_settings_set_kill_threshold(memory, 0);
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
  context_.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                 "memory-pressure-settings", memory, nullptr)));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  // Two small local pages: no back/forward or page cache is worth its memory.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web process runs page code; bubblewrap keeps it away from the user's files and the
  // network. WebKit reads the switch when it starts its first web process, before any view.
  if (const std::optional<std::string> reason = web_sandbox_unavailable_reason())
    g_printerr("zibrel-toolbar: web process sandbox off: %s\n", reason->c_str());
  else
    webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_download_started), nullptr);
  webkit_web_context_register_uri_scheme(context_.get(), kScheme, &GtkShell::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

GtkShell::~GtkShell() = default;

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (serve_favicon_request(request, path ? path : "")) return;
  auto asset = resolve_page_request(shell->assets_, path ? path : "");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = asset->bytes.size();
  // The buffer is handed to GLib and freed with the bytes, without a copy.
  auto owned = std::make_unique<std::string>(std::move(asset->bytes));
  const char* data = owned->data();
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); }, owned.release());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  const std::string mime(asset->mime);
  if (mime == "text/html") {
    // Pages carry the policy in a header of their response. Other files keep the plain answer,
    // which WebKit keeps in its memory cache for a page loaded again.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", shell->page_policy_.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  } else {
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), mime.c_str());
  }
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The session's own locale variables, as the host was started with them.
static std::string session_language() {
  const auto var = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  return services::desktop_language({var("LANGUAGE"), var("LC_ALL"), var("LC_MESSAGES"), var("LANG")});
}

WebKitWebView* GtkShell::make_view(const WindowSpec& window_spec, WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = page_bridge_script(bridge_->token(), kPostExpression, "linux", session_language());
  const std::string allow = std::string(kOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  // Views start on the software path; a view moves to the compositor while its page needs it
  // (see DrawingPath).
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-developer-extras",
#ifdef ZB_DEV_TOOLS
      TRUE,
#else
      FALSE,
#endif
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-page-cache", FALSE,
      // The bar uses none of these; each is a way into the graphics driver, the sound server or
      // the camera and microphone for a page that should not have one.
      "enable-webgl", FALSE, "enable-webaudio", FALSE, "enable-media-stream", FALSE,
      "enable-write-console-messages-to-stdout",
      options_.verbose ? TRUE : FALSE, nullptr);

  GObject* object;
  if (related) {
    // Related views share the first view's web process: one process for both pages.
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                                   "settings", settings, nullptr));
  } else {
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                   content, "settings", settings, "is-controlled-by-automation",
                                   options_.automation ? TRUE : FALSE, nullptr));
  }
  g_object_unref(settings);
  auto* view = WEBKIT_WEB_VIEW(object);

  auto route = std::make_unique<MessageRoute>(MessageRoute{this, std::string(window_spec.label), view});
  g_signal_connect_data(content, "script-message-received::zibrel", G_CALLBACK(on_script_message), route.release(),
                        free_route, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  g_object_unref(content);  // the view holds it

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  if (window_spec.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (GdkRGBA colour{}; !window_spec.background.empty() &&
             gdk_rgba_parse(&colour, std::string(window_spec.background).c_str())) {
    webkit_web_view_set_background_color(view, &colour);
  }
  return view;
}

void GtkShell::create_windows(BridgeCore& bridge) {
  bridge_ = &bridge;
  GObjectPtr<GdkPixbuf> icon(icon_pixbuf());
  // What the desktop does with a plain window, decided once from the window manager's name and
  // said once in the log.
  const bool layer_shell = layer_shell_in_use();
  const std::string window_manager = layer_shell ? std::string() : x11_window_manager_name(gdk_display_get_default());
  const window::DesktopRules rules = window::desktop_rules(window_manager);
  if (const std::string note = window::desktop_note(window_manager, wayland_session()); !note.empty())
    g_printerr("zibrel-toolbar: %s\n", note.c_str());
  if (GdkScreen* screen = gdk_screen_get_default())
    g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
  WebKitWebView* first_view = nullptr;
  for (const WindowSpec& window_spec : config_.windows) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, std::string(window_spec.title).c_str());
    gtk_window_set_decorated(window, window_spec.decorations);
    gtk_window_set_default_size(window, to_pixels(window_spec.width), to_pixels(window_spec.height));
    gtk_window_set_skip_taskbar_hint(window, window_spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, window_spec.skip_taskbar);
    gtk_window_set_keep_above(window, window_spec.always_on_top);
    gtk_window_set_accept_focus(window, window_spec.focus);
    gtk_window_set_focus_on_map(window, window_spec.focus);
    gtk_window_set_role(window, std::string(window_spec.label).c_str());
    if (icon) gtk_window_set_icon(window, icon.get());
    if (window_spec.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (window_spec.position) gtk_window_move(window, to_pixels((*window_spec.position)[0]), to_pixels((*window_spec.position)[1]));

    WebKitWebView* view = make_view(window_spec, first_view);
    if (window_spec.transparent) {
      GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
      if (visual) gtk_widget_set_visual(widget, visual);
      gtk_widget_set_app_paintable(widget, TRUE);
      g_signal_connect(view, "notify::theme-color", G_CALLBACK(on_theme_colour), widget);
    } else if (GdkRGBA colour{}; !window_spec.background.empty() &&
               gdk_rgba_parse(&colour, std::string(window_spec.background).c_str())) {
      // The toolkit's own window background would show until the page paints.
      gtk_widget_set_app_paintable(widget, TRUE);
      g_signal_connect_data(widget, "draw", G_CALLBACK(paint_page_background), gdk_rgba_copy(&colour),
                            [](gpointer c, GClosure*) { gdk_rgba_free(static_cast<GdkRGBA*>(c)); }, GConnectFlags(0));
    }
    if (!first_view) first_view = view;
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    auto handle = std::make_unique<GtkWindowHandle>(*this, std::string(window_spec.label), window, view, window_spec);
    if (rules.bar_as_dock && window_spec.label == kMainLabel) handle->present_as_dock();
    if (layer_shell) {
      handle->make_layer_surface(window_spec.label == kMainLabel ? LayerWindow::Role::Bar : LayerWindow::Role::Splash);
      if (window_spec.position) (void)handle->set_position((*window_spec.position)[0], (*window_spec.position)[1]);
    }
    if (window_spec.transparent) handle->paint_see_through();
    g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroy), handle.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), handle.get());
    windows_[std::string(window_spec.label)] = std::move(handle);

    // A hidden window still needs its X window so its monitor can be measured.
    gtk_widget_realize(widget);
    if (window_spec.visible) gtk_widget_show(widget);
    const std::string uri = std::string(kOrigin) + "/" + std::string(window_spec.page);
    webkit_web_view_load_uri(view, uri.c_str());
  }
}

bool GtkShell::composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

void GtkShell::redraw_windows() {
  for (const auto& [label, handle] : windows_)
    if (handle->alive() && handle->gtk_window()) gtk_widget_queue_draw(GTK_WIDGET(handle->gtk_window()));
}

WindowHandle* GtkShell::window(std::string_view label) {
  const auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->alive()) return nullptr;
  return it->second.get();
}

void GtkShell::window_gone(GtkWindowHandle& handle) {
  handle.forget();
  for (const auto& [label, h] : windows_)
    if (h->alive()) return;
  exit(0);  // the last window closed
}

void GtkShell::exit(int code) {
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = code;
  if (gtk_main_level() > 0)
    gtk_main_quit();
}

void GtkShell::post_to_ui(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, owned.release(), free_posted);
}

int GtkShell::run() {
  if (!quitting_) gtk_main();
  return exit_code_;
}

void GtkShell::deliver_message(const std::string& label, WebKitWebView* view, const std::string& text) {
  const std::string origin = origin_of(webkit_web_view_get_uri(view));
  // The bridge logs what it refuses itself, at a bounded rate.
  bridge_->handle_message(origin, label, text, [this, label](std::string answer) {
    if (g_main_context_is_owner(g_main_context_default()))
      deliver(label, answer);
    else
      post_to_ui([this, label, answer = std::move(answer)] { deliver(label, answer); });
  });
}

void GtkShell::deliver(const std::string& label, const std::string& answer_json) {
  // Answers ready in one turn of the loop travel to the page together, in order: a burst of
  // calls then costs one script evaluation instead of one each.
  std::string& batch = pending_answers_[label];
  batch += batch.empty() ? "[" : ",";
  batch += answer_json;
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) {
        static_cast<GtkShell*>(self)->flush_answers();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkShell::dispatch_page_event(const std::string& label, const std::string& name,
                                   const std::string& detail_json) {
  const auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->alive()) return;
  const std::string script = "window.dispatchEvent(new CustomEvent(" + nlohmann::json(name).dump() +
                             ", {detail: " + detail_json + "}))";
  webkit_web_view_evaluate_javascript(it->second->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::flush_answers() {
  flush_scheduled_ = false;
  auto batches = std::move(pending_answers_);
  pending_answers_.clear();
  for (auto& [label, batch] : batches) {
    const auto it = windows_.find(label);
    if (it == windows_.end() || !it->second->alive()) continue;
    const std::string script = batch + "].forEach((a) => window.__zibrelSettle(a))";
    webkit_web_view_evaluate_javascript(it->second->view(), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace zb::linux_platform
