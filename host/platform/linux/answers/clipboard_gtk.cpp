/*
 * Puts text on the default display's clipboard through GTK, and returns an error when there is no
 * display to reach.
 */
#include "linux/answers/clipboard_gtk.hpp"

#include <gtk/gtk.h>

#include <string>

namespace zb::linux_platform {
namespace {

constexpr const char* kNoDisplayClipboard = "presse-papiers de l'écran introuvable";

class GtkClipboardService final : public Clipboard {
 public:
  Status set_text(const std::string& text) override {
    GdkDisplay* display = gdk_display_get_default();
    GtkClipboard* clipboard = display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
    if (!clipboard) return make_error(kNoDisplayClipboard);
    // The length is in bytes, as GTK counts it, and GTK keeps its own copy, so the caller's string
    // may go once this returns.
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    // Clipboard managers that follow the desktop keep the text after the program ends.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return Status::success();
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_gtk_clipboard() { return std::make_unique<GtkClipboardService>(); }

}  // namespace zb::linux_platform
