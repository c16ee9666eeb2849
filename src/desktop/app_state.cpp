// The locked workspace, the two native commands and the start-up steps.
#include "desktop/app_state.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <ostream>
#include <stdexcept>

#include <unistd.h>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/holidays/calendar.h"

namespace zelk::desktop {

namespace fs = std::filesystem;

namespace {

// Changes the process's directory; the operating system's text on failure.
std::optional<std::string> change_directory(const fs::path& path) {
  if (::chdir(path.c_str()) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

#ifdef ZELK_TEST_COMMANDS
// Only test builds know these commands: they fail the way a bug inside a
// command would, or as memory running out, so the tests can see the next
// command run as usual.
inline constexpr std::string_view kThrowCommand = "__throw";
inline constexpr std::string_view kOutOfMemoryCommand = "__out_of_memory";
#endif

// A Rejection passes through, its text as an answer shows it
// (workspace::shown_text); any other exception becomes a Rejection saying
// what failed, so that a failure rejects its command only.
Json guarded(const std::function<Json()>& body) {
  try {
    return body();
  } catch (Rejection& r) {
    if (r.text.size() > workspace::kShownTextBytes) r.text = workspace::shown_text(std::move(r.text));
    throw;
  } catch (const std::bad_alloc&) {
    throw Rejection{std::string(kOutOfMemory)};
  } catch (const std::exception& e) {
    throw Rejection{fmt::format("the command failed: {}", e.what())};
  } catch (...) {
    throw Rejection{"the command failed"};
  }
}

}  // namespace

Json AppState::locked(const std::function<Json(workspace::Workspace&)>& body) {
  std::lock_guard lock(mutex_);
  return guarded([&] { return body(workspace_); });
}

workspace::ProjectFolder AppState::folder() const {
  std::lock_guard lock(root_mutex_);
  return workspace::ProjectFolder(root_, seen_);
}

Json AppState::call_file(std::string_view command, const Json& args) {
  const workspace::ProjectFolder files = folder();
  return guarded([&] { return workspace::dispatch_file(files, command, args); });
}

void AppState::remove_abandoned_temporaries() { folder().remove_abandoned_temporaries(); }

Json AppState::call(std::string_view command, const Json& args) {
  return locked([&](workspace::Workspace& w) {
    // The calendar in force is the file on disk as the command starts.
    calendar_.refresh();
    w.calendar_error = calendar_.notice();
#ifdef ZELK_TEST_COMMANDS
    if (command == kThrowCommand) throw std::runtime_error("a command failed while holding the lock");
    if (command == kOutOfMemoryCommand) throw std::bad_alloc();
#endif
    return w.dispatch(command, args);
  });
}

Json AppState::open_folder(const std::string& path) {
  // Made absolute before the directory changes, so that a relative path
  // names the folder the user meant and not one inside it.
  std::error_code ec;
  fs::path root = fs::absolute(fs::path(path), ec);
  if (ec) root = fs::path(path);
  workspace::Workspace fresh = workspace::Workspace::open(root);
  if (auto failure = change_directory(root))
    throw Rejection{workspace::shown_text(fmt::format("{}: {}", path, *failure))};
  // The calendar changes before the lock is taken, so a script running under
  // the lock never sees it change.
  ProjectCalendar calendar;
  calendar.install(root, std::cerr);
  fresh.calendar_error = calendar.notice();
  Json info = locked([&](workspace::Workspace& w) {
    w = std::move(fresh);
    calendar_ = std::move(calendar);
    std::lock_guard hold(root_mutex_);
    root_ = w.root;
    seen_ = w.seen_files;
    return w.dispatch("workspace", Json::object());
  });
  // What a process killed while a script saved left in the folder.
  remove_abandoned_temporaries();
  return info;
}

fs::path choose_root(int argc, const char* const* argv, std::ostream& err) {
  if (argc > 1) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(fs::path(argv[1]), ec);
    if (!ec && fs::is_directory(resolved, ec)) return resolved;
    std::error_code cwd_ec;
    const fs::path cwd = fs::current_path(cwd_ec);
    err << fmt::format("zelk: {} isn't a folder (from {}); opening the current directory instead\n", argv[1],
                       cwd_ec ? std::string() : cwd.string());
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) return cwd;
  if (const char* home = std::getenv("HOME")) return fs::path(home);
  if (const char* profile = std::getenv("USERPROFILE")) return fs::path(profile);
  return fs::path(".");
}

namespace {

// Standard error names the file by the whole path the process read, as
// every start-up notice does; the page's notice names it in the project.
std::string whole_path_headline(const fs::path& path, const values::ExpressionError& failure) {
  try {
    holidays::Calendar::load(path);
  } catch (const values::ExpressionError& e) {
    return e.headline();
  }
  return failure.headline();
}

}  // namespace

void ProjectCalendar::install(const fs::path& root, std::ostream& err) {
  root_ = root;
  read(&err);
}

void ProjectCalendar::refresh() {
  if (root_ && beneath::stamp_at((*root_ / kCalendarFile).native()) != stamp_) read(nullptr);
}

// The calendar is kept under the file its read opened (its stamp taken
// from the descriptor, before any byte is read): a change while it is
// read, or a link retargeted before it, shows at the next refresh. With no
// file read, under what the name showed before it was looked at.
void ProjectCalendar::read(std::ostream* err) {
  const std::optional<beneath::FileStamp> named = beneath::stamp_at((*root_ / kCalendarFile).native());
  const beneath::NotedReads reads;
  notice_.reset();
  holidays::Calendar calendar = holidays::Calendar::default_calendar();
  if (auto path = holidays::project_calendar_path(*root_)) {
    try {
      calendar = holidays::Calendar::load(*path, kCalendarFile);
    } catch (const values::ExpressionError& e) {
      if (err) *err << whole_path_headline(*path, e) << '\n';
      notice_ = fmt::format("{} The built-in holiday calendar stands in until the file loads.", e.headline());
    }
  }
  holidays::set_calendar(std::move(calendar));
  stamp_ = reads.reads().empty() ? named : reads.only_file();
}

Opened open_at_start(const fs::path& root, std::ostream& err) {
  Opened opened{workspace::Workspace::open(root), {}};
  // A folder the process cannot enter is still opened; it keeps the
  // built-in calendar and nobody is told.
  if (!change_directory(root)) {
    opened.calendar.install(root, err);
    opened.workspace.calendar_error = opened.calendar.notice();
  }
  return opened;
}

}  // namespace zelk::desktop
