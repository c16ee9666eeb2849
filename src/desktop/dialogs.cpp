// The folder chooser and the warning ask box, as non-blocking GTK dialogs.
#include "desktop/dialogs.h"

#include <utility>

namespace zelk::desktop {

namespace {

template <class Done>
struct Pending {
  Done done;
};

using FolderDone = std::function<void(std::optional<std::string>)>;
using AskDone = std::function<void(bool)>;

// Frees what a dialog's answer was to go to, once the dialog is gone,
// answered or not.
template <class Done>
void free_pending(gpointer data, GClosure*) {
  delete static_cast<Pending<Done>*>(data);
}

template <class Done>
void on_response(GtkWidget* dialog, GCallback handler, Done done) {
  g_signal_connect_data(dialog, "response", handler, new Pending<Done>{std::move(done)}, free_pending<Done>,
                        GConnectFlags(0));
}

// The answer is taken before the dialog goes, and with it what holds it.
template <class Done>
Done take(gpointer data) {
  return std::move(static_cast<Pending<Done>*>(data)->done);
}

void on_folder_response(GtkDialog* dialog, gint response, gpointer data) {
  FolderDone done = take<FolderDone>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  done(std::move(path));
}

void on_ask_response(GtkDialog* dialog, gint response, gpointer data) {
  AskDone done = take<AskDone>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  done(response == GTK_RESPONSE_ACCEPT);
}

}  // namespace

GtkWidget* pick_folder(GtkWindow* parent, std::function<void(std::optional<std::string>)> done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Open folder", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  on_response(dialog, G_CALLBACK(on_folder_response), FolderDone(std::move(done)));
  gtk_widget_show(dialog);
  return dialog;
}

GtkWidget* ask(GtkWindow* parent, const AskBox& box, std::function<void(bool)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             box.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), box.cancel_label.c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), box.ok_label.c_str(), GTK_RESPONSE_ACCEPT);
  on_response(dialog, G_CALLBACK(on_ask_response), AskDone(std::move(done)));
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace zelk::desktop
