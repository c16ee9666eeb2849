// The GTK window and its web view: a private URI scheme that serves only the
// embedded page files under the content security policy, and the page's
// script-message handlers. Messages are read and answered on the main
// thread; the workspace commands run on the command worker. The editor's
// text and file are kept here as the user types, so that neither a close of
// the window nor the end of the page's process loses them.
#include "desktop/web_window.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "desktop/child_processes.h"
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

struct Shell;

// An answer to one of the page's requests, by its number.
struct Answer {
  std::string id;
  bool ok = false;
  std::string text;  // the JSON answer, or the text that rejects the request
};

// A page's message to one of the handlers, read whole as it arrives: its
// fields, and the number the page gave it when it waits for an answer
// (none for one that waits for nothing, as "keep").
struct Request {
  Json message;
  std::optional<std::string> id;
};

using Handler = void (*)(Shell&, Request);

// A handler and the shell it works on, as a message signal carries them.
struct Route {
  Shell* shell;
  Handler handler;
};

// A run carried over from a page whose process ended to the page loaded in
// its place: its request's number and text, its answer once it ended, and
// the new page's request for it while that waits.
struct CarriedRun {
  std::string id;
  std::string source;
  std::optional<Answer> answer;
  std::optional<std::string> request;
};

struct Shell {
  AppState* state = nullptr;
  GtkWindow* window = nullptr;
  // The web view while it lives; answers ready after it is gone are dropped.
  WebKitWebView* view = nullptr;
  std::string page_uri;
  std::unique_ptr<CommandWorker> worker;
  std::vector<std::unique_ptr<Route>> routes;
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
  // The dialogs the page asked for that are on screen. They go with the
  // page: a page loaded in place of one whose process ended knows nothing
  // of them, so their answers would reach no one; the page kept what it
  // was asking for with the editor ("again") and asks anew.
  std::vector<GtkWidget*> page_dialogs;
  // The runs on their way, in the order they were asked for: each one's
  // request number and the text it runs.
  std::vector<std::pair<std::string, std::string>> runs;
  // The last run a page whose process ended started and never saw end: its
  // answer goes to the page loaded in its place ("carried_run").
  std::optional<CarriedRun> carried;
  // The close question is on screen.
  bool asking_to_close = false;
  // Tooltips wait, after a click or a key, until the pointer moves: the
  // page may redraw under a pointer at rest (a run's new table, a bar that
  // goes), and what comes under it then was never pointed at.
  bool tooltips_asleep = false;
  double pointer_x = 0, pointer_y = 0;
};

// Every answer reaches the page the same way, whenever it is ready: the
// window calls the page's answer function with the request's number,
// whether it succeeded, and the answer's JSON text or the text that rejects
// the request. The web view makes those three into script values itself,
// in its own script context, so this side never makes a script value nor
// keeps anything of the web view's while a command runs. (A message's reply
// object would take a value made here, but the web view reads such a value
// in whatever context it uses at that moment: one made in a context the
// web view has since let go, or in any other context, leaves its texts in
// the wrong context's tables once its own context frees them, and the next
// answer with an equal text reads freed memory.) A page loaded in place of
// another knows none of the earlier page's numbers and ignores answers to
// them.
inline constexpr std::string_view kAnswerCall = "zelkAnswer(id, ok, text)";

void hand_to_page(Shell& shell, const Answer& answer) {
  if (shell.view == nullptr) return;
  // The web view takes texts only as valid UTF-8 (a JSON answer is; a
  // failure's text may hold a file name's stray bytes).
  gchar* text = g_utf8_make_valid(answer.text.data(), static_cast<gssize>(answer.text.size()));
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_string(answer.id.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "ok", g_variant_new_int32(answer.ok ? 1 : 0));
  g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_take_string(text));
  GVariant* packed = g_variant_ref_sink(g_variant_builder_end(&arguments));
  webkit_web_view_call_async_javascript_function(shell.view, kAnswerCall.data(), static_cast<gssize>(kAnswerCall.size()),
                                                 packed, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(packed);
}

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Answers a request at once; a message that waits for nothing is left be.
void answer_json(Shell& shell, const Request& request, const Json& value) {
  if (request.id) hand_to_page(shell, Answer{*request.id, true, json_text(value)});
}

void answer_error(Shell& shell, const Request& request, std::string text) {
  if (request.id) hand_to_page(shell, Answer{*request.id, false, std::move(text)});
}

// An answer on its way from the worker back to the main thread.
struct Delivery {
  Shell* shell;
  Answer answer;
};

// The answer of a run a page whose process ended started goes to the page
// in its place once that page asks for it.
void carry_over(Shell& shell, const Answer& answer) {
  const auto run =
      std::find_if(shell.runs.begin(), shell.runs.end(), [&](const auto& r) { return r.first == answer.id; });
  if (run == shell.runs.end()) return;
  shell.runs.erase(run);
  if (!shell.carried || shell.carried->id != answer.id) return;
  if (!shell.carried->request) {
    shell.carried->answer = answer;
    return;
  }
  hand_to_page(shell, Answer{*shell.carried->request, answer.ok, answer.text});
  shell.carried.reset();
}

gboolean deliver(gpointer data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  carry_over(*delivery->shell, delivery->answer);
  hand_to_page(*delivery->shell, delivery->answer);
  return G_SOURCE_REMOVE;
}

Request read_request(JSCValue* value) {
  gchar* text = jsc_value_to_json(value, 0);
  Json message = text ? Json::parse(text, nullptr, false) : Json();
  g_free(text);
  Request request;
  if (message.is_discarded()) return request;
  if (message.is_object()) {
    const auto it = message.find("id");
    if (it != message.end() && it->is_string()) request.id = it->get<std::string>();
  }
  request.message = std::move(message);
  return request;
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
// given); its answer goes to the page once it is done. The worker keeps
// only the request's number and the command: no object of the web view's
// crosses to it. A command of a kind stops the one of its kind before it
// (CommandWorker).
void queue(Shell& shell, const Request& request, std::function<Json(AppState&)> command, std::string kind = {},
           CommandWorker* lane = nullptr) {
  AppState* state = shell.state;
  Shell* target = &shell;
  (lane ? *lane : *shell.worker).post([state, target, id = request.id.value_or(""), command = std::move(command)] {
    auto* delivery = new Delivery{target, Answer{id, false, {}}};
    try {
      delivery->answer.text = json_text(command(*state));
      delivery->answer.ok = true;
    } catch (const Rejection& r) {
      delivery->answer.text = r.text;
    } catch (const std::exception& e) {
      delivery->answer.text = e.what();
    }
    // Only the main loop delivers: once it has ended (the window closed),
    // an answer is dropped rather than handed to a page from this thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver, delivery, nullptr);
    // The command's garbage goes back to the system once it is answered.
    values::hand_back_freed_memory();
  }, std::move(kind));
}

void on_call(Shell& shell, Request request) {
  if (!request.id) return;
  const auto command = text_field(request.message, "command");
  if (!command) {
    answer_error(shell, request, bad_argument("command", "call"));
    return;
  }
  Json args = request.message.contains("args") ? request.message["args"] : Json();
  // Opening, saving and creating a script go beside a run, not behind it.
  if (workspace::file_command(*command)) {
    queue(shell, request,
          [command = *command, args = std::move(args)](AppState& s) { return s.call_file(command, args); }, {},
          shell.file_worker.get());
    return;
  }
  // The editor's check and completion and the sidebar's listings matter
  // only until the next of their command: a newer one stops an older one.
  std::string kind = workspace::replaceable(*command) ? *command : std::string();
  shell.seen.queued(*command);
  if (*command == "run") {
    if (auto source = text_field(args, "source")) shell.runs.emplace_back(*request.id, std::move(*source));
  }
  queue(shell, request,
        [command = *command, args = std::move(args), seen = &shell.seen](AppState& s) {
          return seen->watch(command, [&] { return s.call(command, args); });
        },
        std::move(kind));
}

void on_open_folder(Shell& shell, Request request) {
  if (!request.id) return;
  const auto path = text_field(request.message, "path");
  if (!path) {
    answer_error(shell, request, bad_argument("path", "open_folder"));
    return;
  }
  shell.seen.queued("open_folder");
  queue(shell, request, [path = *path, seen = &shell.seen](AppState& s) {
    return seen->watch("open_folder", [&] { return s.open_folder(path); });
  });
}

void on_page_dialog_gone(GtkWidget* dialog, gpointer data) {
  std::erase(static_cast<Shell*>(data)->page_dialogs, dialog);
}

// A dialog the page asked for is on the list while it is on screen.
void list_page_dialog(Shell& shell, GtkWidget* dialog) {
  shell.page_dialogs.push_back(dialog);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_page_dialog_gone), &shell);
}

// The dialogs answer on the main thread when the user closes them.
void on_pick_folder(Shell& shell, Request request) {
  Shell* target = &shell;
  list_page_dialog(shell, pick_folder(shell.window, [target, request = std::move(request)](auto path) {
    answer_json(*target, request, path ? Json(*path) : Json());
  }));
}

AskBox ask_box(const Json& message) {
  AskBox box;
  box.message = text_field(message, "message").value_or("");
  box.title = text_field(message, "title").value_or("");
  box.ok_label = text_field(message, "okLabel").value_or("OK");
  box.cancel_label = text_field(message, "cancelLabel").value_or("Cancel");
  return box;
}

void on_ask(Shell& shell, Request request) {
  const AskBox box = ask_box(request.message);
  Shell* target = &shell;
  list_page_dialog(shell, ask(shell.window, box, [target, request = std::move(request)](bool yes) {
    answer_json(*target, request, Json(yes));
  }));
}

// "keep": the editor's state after a change, kept for a close of the window
// and for a page that has to be loaded again. It waits for no answer.
void on_keep_editor(Shell& shell, Request request) {
  if (!request.message.is_object()) return;
  request.message.erase("id");
  shell.editor = std::move(request.message);
}

// "restore": the editor of the page this one replaces, with what happened
// to it, once; null for a page loaded as usual. With it what the answers
// told meanwhile (the folder, its files and modules, a run on its way), so
// the page shows them at once though its own commands wait behind the run.
void on_restore_editor(Shell& shell, Request request) {
  Json restored = std::move(shell.restorable);
  if (restored.is_object()) {
    restored.update(shell.seen.known());
    if (shell.carried) restored["carried_run"] = shell.carried->source;
  }
  answer_json(shell, request, restored);
  shell.restorable = Json(nullptr);
}

// "carried_run": the answer of the run the page before this one started
// and never saw end ("restore" gives its text), as the run's own answer, at
// once or when the run ends; null when there is none.
void on_carried_run(Shell& shell, Request request) {
  if (!request.id) return;
  if (!shell.carried) {
    answer_json(shell, request, Json());
  } else if (shell.carried->answer) {
    hand_to_page(shell, Answer{*request.id, shell.carried->answer->ok, shell.carried->answer->text});
    shell.carried.reset();
  } else {
    shell.carried->request = request.id;
  }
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
// page kept one at all), with what it was asking for when it ended; the
// dialogs it asked for close with it. The last run it started that is
// still on its way is carried over to the new page (a page that ends
// before it took its carried run passes that on).
void on_page_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  for (GtkWidget* dialog : std::vector<GtkWidget*>(shell.page_dialogs)) gtk_widget_destroy(dialog);
  if (!shell.runs.empty()) {
    shell.carried = CarriedRun{shell.runs.back().first, shell.runs.back().second, std::nullopt, std::nullopt};
  } else if (shell.carried) {
    shell.carried->request.reset();
  }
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

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const Route& route = *static_cast<Route*>(data);
  route.handler(*route.shell, read_request(webkit_javascript_result_get_js_value(result)));
}

void add_handler(WebKitUserContentManager* manager, const char* name, Handler handler, Shell& shell) {
  shell.routes.push_back(std::make_unique<Route>(Route{&shell, handler}));
  const std::string signal = fmt::format("script-message-received::{}", name);
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), shell.routes.back().get());
  webkit_user_content_manager_register_script_message_handler(manager, name);
}

// Nothing is handed to a web view that is gone.
void on_view_destroyed(GtkWidget*, gpointer data) { static_cast<Shell*>(data)->view = nullptr; }

}  // namespace

std::string run_window(AppState& state, const WindowConfig& config) {
  // The children the program has before its window starts anything (a
  // launcher's helpers) are not the window's to end.
  const ChildProcesses children;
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
  add_handler(manager, "call", on_call, shell);
  add_handler(manager, "open_folder", on_open_folder, shell);
  add_handler(manager, "pick_folder", on_pick_folder, shell);
  add_handler(manager, "ask", on_ask, shell);
  add_handler(manager, "keep", on_keep_editor, shell);
  add_handler(manager, "restore", on_restore_editor, shell);
  add_handler(manager, "carried_run", on_carried_run, shell);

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
  shell.view = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), &shell);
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
  // The web view's processes end with the window: left to see for
  // themselves that the program is gone, they do their own exit work first,
  // seconds on a busy machine, so they are killed (and not waited for: the
  // system ends them while this program ends); only processes the window
  // started are. Then the program ends as it
  // is: no destructor runs that the workers may still use, nor the
  // toolkit's own exit work, which can take seconds; nothing is kept past
  // the end anyway. A file being written keeps its old contents (files are
  // replaced whole through a temporary file, which is removed with the
  // write).
  shell.worker->stop_all();
  shell.file_worker->stop_all();
  children.end_started();
  shell.worker->wait_idle(kCloseWait);
  shell.file_worker->wait_idle(kCloseWait);
  // What writes still on their way made (their temporary files) goes now:
  // their targets keep their old contents.
  file_bridge::abandon_writes_in_progress();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace zelk::desktop
