// The folder chooser and the warning ask box, as non-blocking GTK dialogs.
#include "desktop/dialogs.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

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

// A dialog takes its answer from a click, or from a key pressed once it has
// been on screen for a moment with no key pressed meanwhile. Keys pressed
// before that were typed on after what raised it, by someone who had not
// yet seen it (a line typed at once after Return on a file, still on its
// way or still being typed when the question came): they were aimed at the
// window behind it, so they go there as typed (a press handed on takes its
// release along), and never press a button nobody has read.
struct EarlyKeys {
  GtkWidget* aimed = nullptr;
  std::optional<guint32> shown;        // its first drawing, in the clock of the events' times
  std::optional<guint32> last_handed;  // the last key press handed on
  std::set<guint16> handed_on;         // the keys of presses handed on, by hardware code
};

// How long a dialog is on screen, and the keys are still, before a key
// answers it: less than it takes to read the question, more than the gap
// between two keys of a line typed on.
inline constexpr guint32 kStillBeforeAnswerMs = 500;

// Now, in the clock key events carry: the display server's.
guint32 event_clock(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window != nullptr && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#endif
  return static_cast<guint32>(g_get_monotonic_time() / 1000);
}

// Whether `time` is at least kStillBeforeAnswerMs after `since`; times wrap
// around, so the difference's sign says which came first.
bool still_since(guint32 time, guint32 since) {
  return static_cast<int32_t>(time - since - kStillBeforeAnswerMs) >= 0;
}

gboolean on_drawn(GtkWidget* dialog, cairo_t*, gpointer data) {
  auto& keys = *static_cast<EarlyKeys*>(data);
  if (!keys.shown) keys.shown = event_clock(dialog);
  return FALSE;
}

gboolean on_key(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& keys = *static_cast<EarlyKeys*>(data);
  const guint16 key = event->key.hardware_keycode;
  const guint32 time = event->key.time;
  bool early = false;
  if (event->type == GDK_KEY_PRESS) {
    early = !keys.shown || !still_since(time, *keys.shown) ||
            (keys.last_handed && !still_since(time, *keys.last_handed));
    if (early) {
      keys.handed_on.insert(key);
      keys.last_handed = time;
    }
  } else {
    early = keys.handed_on.erase(key) > 0;
  }
  GdkWindow* behind = gtk_widget_get_window(keys.aimed);
  if (!early || behind == nullptr) return FALSE;
  GdkEvent* copy = gdk_event_copy(event);
  g_object_unref(copy->key.window);
  copy->key.window = GDK_WINDOW(g_object_ref(behind));
  gtk_widget_event(keys.aimed, copy);
  gdk_event_free(copy);
  return TRUE;
}

void hand_early_keys_on(GtkWidget* dialog, GtkWindow* parent) {
  if (parent == nullptr) return;
  auto* keys = new EarlyKeys{GTK_WIDGET(parent), std::nullopt, std::nullopt, {}};
  g_object_set_data_full(G_OBJECT(dialog), "zelk-early-keys", keys,
                         [](gpointer data) { delete static_cast<EarlyKeys*>(data); });
  g_signal_connect_after(dialog, "draw", G_CALLBACK(on_drawn), keys);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_key), keys);
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(on_key), keys);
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
  hand_early_keys_on(dialog, parent);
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
  hand_early_keys_on(dialog, parent);
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace zelk::desktop
