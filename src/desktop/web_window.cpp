// The GTK window and its web view: a private URI scheme that serves only the
// embedded page files under the content security policy, and the page's
// script-message handlers. Native arguments are read and answered on the
// main thread; the workspace commands run on the command worker. The
// editor's text and file are kept here as the user types, so that neither
// a close of the window nor the end of the page's process loses them.
#include "desktop/web_window.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "desktop/command_worker.h"
#include "engine/values/cell_buffer.h"
#include "desktop/dialogs.h"
#include "desktop/page_files.h"
#include "desktop/seen_answers.h"
#include "files/replace_file/replace_file.h"

namespace zelk::desktop {

namespace {

inline constexpr const char* kScheme = "zelk";
inline constexpr const char* kOrigin = "zelk://app/";

struct Shell {
  AppState* state = nullptr;
  GtkWindow* window = nullptr;
  std::string page_uri;
  std::unique_ptr<CommandWorker> worker;
  // The lane of the commands of the project folder's files (opening, saving
  // and creating a script): they need no evaluation, so they never wait
  // behind a run on `worker`.
  std::unique_ptr<CommandWorker> file_worker;
  // What the answers of `worker` told, for a page loaded again meanwhile.
  SeenAnswers seen;
  // The editor as the page last told it ("keep"): its text, file, saved
  // text, label and the question to ask before that text may go.
  Json editor;
  // The editor of a page whose process ended, with what happened, for the
  // page loaded in its place ("restore"); null when there is none.
  Json restorable;
  // The close question is on screen.
  bool asking_to_close = false;
  // Tooltips wait, after a click or a key, until the pointer moves: the
  // page may redraw under a pointer at rest (a run's new table, a bar that
  // goes), and what comes under it then was never pointed at.
  bool tooltips_asleep = false;
  double pointer_x = 0, pointer_y = 0;
};

// An answer on its way from the worker back to the main thread.
struct Answer {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::optional<std::string> json;  // the answer's JSON text, or
  std::string error;                // the text that rejects the call
};

gboolean deliver(gpointer data) {
  std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
  if (answer->json) {
    JSCValue* value = jsc_value_new_from_json(answer->context, answer->json->c_str());
    webkit_script_message_reply_return_value(answer->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(answer->reply, answer->error.c_str());
  }
  webkit_script_message_reply_unref(answer->reply);
  g_object_unref(answer->context);
  return G_SOURCE_REMOVE;
}

void reply_error(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

void reply_json(JSCValue* message, WebKitScriptMessageReply* reply, const Json& value) {
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* answer = jsc_value_new_from_json(jsc_value_get_context(message), text.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

Json read_message(JSCValue* value) {
  gchar* text = jsc_value_to_json(value, 0);
  Json message = text ? Json::parse(text, nullptr, false) : Json();
  g_free(text);
  return message.is_discarded() ? Json() : message;
}

std::optional<std::string> text_field(const Json& message, const char* key) {
  if (!message.is_object()) return std::nullopt;
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string bad_argument(std::string_view key, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: a text is required", key, command);
}

// Hands the command to the worker (the command lane unless another is
// given); the reply is answered when it is done. A command of a kind stops
// the one of its kind before it (CommandWorker).
void queue(Shell& shell, JSCValue* message, WebKitScriptMessageReply* reply, std::function<Json(AppState&)> command,
           std::string kind = {}, CommandWorker* lane = nullptr) {
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  webkit_script_message_reply_ref(reply);
  AppState* state = shell.state;
  (lane ? *lane : *shell.worker).post([state, context, reply, command = std::move(command)] {
    auto* answer = new Answer{reply, context, std::nullopt, {}};
    try {
      answer->json = command(*state).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const Rejection& r) {
      answer->error = r.text;
    } catch (const std::exception& e) {
      answer->error = e.what();
    }
    // Only the main loop delivers: once it has ended (the window closed),
    // an answer is dropped rather than handed to a page from this thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver, answer, nullptr);
    // The command's garbage goes back to the system once it is answered.
    values::hand_back_freed_memory();
  }, std::move(kind));
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const Json message = read_message(value);
  const auto command = text_field(message, "command");
  if (!command) {
    reply_error(reply, bad_argument("command", "call"));
    return TRUE;
  }
  Json args = message.contains("args") ? message["args"] : Json();
  Shell& shell = *static_cast<Shell*>(data);
  // Opening, saving and creating a script go beside a run, not behind it.
  if (workspace::file_command(*command)) {
    queue(shell, value, reply,
          [command = *command, args = std::move(args)](AppState& s) { return s.call_file(command, args); }, {},
          shell.file_worker.get());
    return TRUE;
  }
  // The editor's check and completion and the sidebar's listings matter
  // only until the next of their command: a newer one stops an older one.
  std::string kind = workspace::replaceable(*command) ? *command : std::string();
  shell.seen.queued(*command);
  queue(shell, value, reply,
        [command = *command, args = std::move(args), seen = &shell.seen](AppState& s) {
          return seen->watch(command, [&] { return s.call(command, args); });
        },
        std::move(kind));
  return TRUE;
}

gboolean on_open_folder(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto path = text_field(read_message(value), "path");
  if (!path) {
    reply_error(reply, bad_argument("path", "open_folder"));
    return TRUE;
  }
  Shell& shell = *static_cast<Shell*>(data);
  shell.seen.queued("open_folder");
  queue(shell, value, reply, [path = *path, seen = &shell.seen](AppState& s) {
    return seen->watch("open_folder", [&] { return s.open_folder(path); });
  });
  return TRUE;
}

// The dialogs answer on the main thread when the user closes them.
struct DialogReply {
  WebKitScriptMessageReply* reply;
  JSCValue* message;
};

DialogReply* keep(JSCValue* message, WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  return new DialogReply{reply, JSC_VALUE(g_object_ref(message))};
}

void finish(DialogReply* pending, const Json& answer) {
  reply_json(pending->message, pending->reply, answer);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->message);
  delete pending;
}

gboolean on_pick_folder(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  DialogReply* pending = keep(value, reply);
  pick_folder(static_cast<Shell*>(data)->window, [pending](std::optional<std::string> path) {
    finish(pending, path ? Json(*path) : Json());
  });
  return TRUE;
}

AskBox ask_box(const Json& message) {
  AskBox box;
  box.message = text_field(message, "message").value_or("");
  box.title = text_field(message, "title").value_or("");
  box.ok_label = text_field(message, "okLabel").value_or("OK");
  box.cancel_label = text_field(message, "cancelLabel").value_or("Cancel");
  return box;
}

gboolean on_ask(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const AskBox box = ask_box(read_message(value));
  DialogReply* pending = keep(value, reply);
  ask(static_cast<Shell*>(data)->window, box, [pending](bool yes) { finish(pending, Json(yes)); });
  return TRUE;
}

// "keep": the editor's state after a change, kept for a close of the window
// and for a page that has to be loaded again.
gboolean on_keep_editor(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Json message = read_message(value);
  if (message.is_object()) static_cast<Shell*>(data)->editor = std::move(message);
  reply_json(value, reply, Json(nullptr));
  return TRUE;
}

// "restore": the editor of the page this one replaces, with what happened
// to it, once; null for a page loaded as usual. With it what the answers
// told meanwhile (the folder, its files and modules, a run on its way), so
// the page shows them at once though its own commands wait behind the run.
gboolean on_restore_editor(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  Json restored = std::move(shell.restorable);
  if (restored.is_object()) restored.update(shell.seen.known());
  reply_json(value, reply, restored);
  shell.restorable = Json(nullptr);
  return TRUE;
}

// What the page says when it comes back after its process ended.
std::string page_ended_notice(WebKitWebProcessTerminationReason reason) {
  const char* what = "The page's process ended";
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) what = "The page's process crashed";
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) what = "The page's process ran out of memory";
  return fmt::format("{}; the page was loaded again, with the editor's text and file put back.", what);
}

// A page whose process ended answers nothing and shows its last picture: it
// is loaded again, and given back the editor as it was last kept (if the
// page kept one at all).
void on_page_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  shell.restorable = shell.editor.is_object() ? shell.editor : Json::object();
  shell.restorable["notice"] = page_ended_notice(reason);
  webkit_web_view_load_uri(view, shell.page_uri.c_str());
}

gboolean on_press(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Shell*>(data)->tooltips_asleep = true;
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (event->x != shell.pointer_x || event->y != shell.pointer_y) shell.tooltips_asleep = false;
  shell.pointer_x = event->x;
  shell.pointer_y = event->y;
  return FALSE;
}

// Runs before the web view's own answer, which it keeps from running while
// tooltips sleep.
gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean keyboard, GtkTooltip*, gpointer data) {
  if (keyboard || !static_cast<Shell*>(data)->tooltips_asleep) return FALSE;
  g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

// Closing the window while the editor holds unsaved work asks first, as New
// and a file click do; "Keep editing" keeps the window and the text.
gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  const auto it = shell.editor.is_object() ? shell.editor.find("ask") : shell.editor.end();
  if (it == shell.editor.end() || !it->is_object()) return FALSE;
  if (!shell.asking_to_close) {
    shell.asking_to_close = true;
    ask(shell.window, ask_box(*it), [&shell, window](bool discard) {
      shell.asking_to_close = false;
      if (discard) gtk_widget_destroy(window);
    });
  }
  return TRUE;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const PageFile* file = find_page_file(path ? path : "/");
  const std::string_view bytes = file ? file->bytes : std::string_view("not found");
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_status(response, file ? 200 : 404, file ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, file ? std::string(file->mime).c_str() : "text/plain");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The page never navigates away from its own files.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && g_str_has_prefix(uri, kOrigin)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

#ifdef ZELK_TEST_COMMANDS
// Test builds report the page's title, which tells the desktop test that
// the page reached the workspace.
void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  std::fprintf(stderr, "zelk: page title %s\n", title ? title : "");
  std::fflush(stderr);
}
#endif

// The toolkit keeps its settings (the folder chooser writes some) through
// the desktop's settings service, reached over the session's message bus.
// Without a bus each write ends in a warning on standard error, dozens per
// use of the chooser; such a session keeps the settings in memory instead.
// A session with a bus, or a backend the user chose, is left alone.
void keep_settings_in_memory_without_bus() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(runtime) / "bus", error)) return;
  }
  setenv("GSETTINGS_BACKEND", "memory", 0);
}

// The page is dark, and the toolkit draws a few things over it in its own
// theme: the open list of a drop-down, the ask box, the folder chooser.
// They take the theme's dark variant, so none opens as a white box.
void prefer_dark_theme() {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

void add_handler(WebKitUserContentManager* manager, const char* name, GCallback callback, Shell* shell) {
  const std::string signal = fmt::format("script-message-with-reply-received::{}", name);
  g_signal_connect(manager, signal.c_str(), callback, shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name, nullptr);
}

}  // namespace

std::string run_window(AppState& state, const WindowConfig& config) {
  keep_settings_in_memory_without_bus();
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open the display";
  prefer_dark_theme();
  Shell shell;
  shell.state = &state;
  shell.worker = std::make_unique<CommandWorker>();
  shell.file_worker = std::make_unique<CommandWorker>();
  // What a process killed while a script saved left in the folder goes
  // first, beside the page's first commands.
  shell.file_worker->post([&state] { state.remove_abandoned_temporaries(); });

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_handler(manager, "call", G_CALLBACK(on_call), &shell);
  add_handler(manager, "open_folder", G_CALLBACK(on_open_folder), &shell);
  add_handler(manager, "pick_folder", G_CALLBACK(on_pick_folder), &shell);
  add_handler(manager, "ask", G_CALLBACK(on_ask), &shell);
  add_handler(manager, "keep", G_CALLBACK(on_keep_editor), &shell);
  add_handler(manager, "restore", G_CALLBACK(on_restore_editor), &shell);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  shell.window = GTK_WINDOW(window);
  gtk_widget_set_name(window, config.label.c_str());
  gtk_window_set_title(shell.window, config.title.c_str());
  gtk_window_set_default_size(shell.window, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(shell.window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &shell);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_object_unref(manager);
  shell.page_uri = fmt::format("{}{}", kOrigin, config.page);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_ended), &shell);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), &shell);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_press), &shell);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), &shell);
#ifdef ZELK_TEST_COMMANDS
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
#endif
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), shell.page_uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  // The window is closed: nobody waits for what the workers still do. A
  // run is stopped and ends at its next node, a write at its next buffer,
  // but work that evaluates no node (a sort, a long read) runs on, so it
  // gets only a moment.
  // Then the program ends as it is: no destructor runs that the worker may
  // still use, nor the toolkit's own exit work, which can take seconds;
  // nothing is kept past the end anyway. A file being written keeps its
  // old contents (files are replaced whole through a temporary file, which
  // is removed with the write).
  shell.worker->stop_all();
  shell.file_worker->stop_all();
  shell.worker->wait_idle(kCloseWait);
  shell.file_worker->wait_idle(kCloseWait);
  // What writes still on their way made (their temporary files) goes now:
  // their targets keep their old contents.
  file_bridge::abandon_writes_in_progress();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace zelk::desktop
