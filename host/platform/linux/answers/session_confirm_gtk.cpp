/*
 * Asks for confirmation in a GTK dialog and runs a callback only if the person accepts. One
 * heap-allocated request carries the action and callback through the main loop into the dialog's
 * response handler, and whichever function holds it last frees it.
 */
#include "linux/answers/session_confirm_gtk.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <utility>

namespace zb::linux_platform {
namespace {

struct Texts {
  const char* question;
  const char* yes;
};

// In French, as the tray's menu: the host's own texts.
Texts texts(SessionAction action) {
  switch (action) {
    case SessionAction::LogOut: return {"Fermer la session ?", "Se déconnecter"};
    case SessionAction::Restart: return {"Redémarrer l'ordinateur ?", "Redémarrer"};
    case SessionAction::ShutDown: return {"Éteindre l'ordinateur ?", "Éteindre"};
    default: return {"", ""};
  }
}

// The one question open now, user-interface thread only.
GtkWidget* g_open_question = nullptr;

struct Request {
  SessionAction action;
  std::function<void()> yes;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // Takes back the request released when the signal was connected; destroying the dialog below
  // keeps this from running twice on one pointer.
  const std::unique_ptr<Request> request(static_cast<Request*>(data));
  g_open_question = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Escape or closing the window arrives as another response code, so it counts as no. The pointer
  // is already cleared, so the callback may lead to a new question.
  if (response == GTK_RESPONSE_ACCEPT && request->yes) request->yes();
}

gboolean show_question(gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  if (g_open_question) {
    gtk_window_present(GTK_WINDOW(g_open_question));
    // Returning here frees the newer request without calling its callback.
    return G_SOURCE_REMOVE;
  }
  const Texts t = texts(request->action);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             t.question);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           "Demandé depuis Zibrel Toolbar. Les programmes ouverts seront fermés.");
  // Its title is the question, so a window list says what is asked.
  gtk_window_set_title(GTK_WINDOW(dialog), t.question);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Annuler", GTK_RESPONSE_CANCEL, t.yes, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request.release());
  g_open_question = dialog;
  gtk_window_present(GTK_WINDOW(dialog));
  // Removing the source matters: a second run would use a request already handed on.
  return G_SOURCE_REMOVE;
}

}  // namespace

SessionConfirm make_gtk_session_confirm() {
  return [](SessionAction action, std::function<void()> yes) {
    // Runs at once if the caller can own the default main context, otherwise queued for its loop.
    g_main_context_invoke(nullptr, show_question, std::make_unique<Request>(Request{action, std::move(yes)}).release());
  };
}

}  // namespace zb::linux_platform
