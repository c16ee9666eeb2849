// The folder chooser and the warning ask box, as non-blocking GTK dialogs.
#include "desktop/dialogs.h"

#include <memory>

namespace zelk::desktop {

namespace {

template <class Done>
struct Pending {
  Done done;
};

using FolderDone = std::function<void(std::optional<std::string>)>;
using AskDone = std::function<void(bool)>;

void on_folder_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending<FolderDone>> pending(static_cast<Pending<FolderDone>*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->done(std::move(path));
}

void on_ask_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending<AskDone>> pending(static_cast<Pending<AskDone>*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->done(response == GTK_RESPONSE_ACCEPT);
}

}  // namespace

void pick_folder(GtkWindow* parent, std::function<void(std::optional<std::string>)> done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Open folder", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_folder_response), new Pending<FolderDone>{std::move(done)});
  gtk_widget_show(dialog);
}

void ask(GtkWindow* parent, const AskBox& box, std::function<void(bool)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             box.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), box.cancel_label.c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), box.ok_label.c_str(), GTK_RESPONSE_ACCEPT);
  g_signal_connect(dialog, "response", G_CALLBACK(on_ask_response), new Pending<AskDone>{std::move(done)});
  gtk_widget_show(dialog);
}

}  // namespace zelk::desktop
