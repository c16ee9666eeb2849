// The one workspace behind its lock, the two native commands that reach it,
// and the start-up steps that choose the project folder and its calendar.
// Nothing here knows the window: the shell and the test server share it.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/beneath/noted_reads.h"
#include "workspace/lib/workspace.h"

namespace zelk::desktop {

using workspace::Json;
using workspace::Rejection;

inline constexpr std::string_view kOutOfMemory = "out of memory: the command was stopped";

// How the project folder's "holidays.toml" is known to it: "holidays.toml",
// the path in the project that notices name it by.
inline constexpr std::string_view kCalendarFile = "holidays.toml";

// The project folder's holiday calendar as installed: the file's state when
// it was last read, so that a change on disk (written, fixed, broken,
// removed) is read again before the next command, and the notice the page
// shows while the built-in calendar stands in for a file that failed.
class ProjectCalendar {
 public:
  // Reads the folder's file (the built-in calendar when there is none, or
  // when it fails: its headline then goes to `err`) and installs it.
  void install(const std::filesystem::path& root, std::ostream& err);
  // Reads the file again when it is not as it was last read; nothing before
  // a first install.
  void refresh();
  // Why the built-in calendar stands in, naming the file; none while the
  // file is in force or there is none.
  const std::optional<std::string>& notice() const { return notice_; }

 private:
  void read(std::ostream* err);

  std::optional<std::filesystem::path> root_;
  // The file as last read: the stamp of the file the read opened (which
  // file, its size, its times of change); none when it opened none.
  std::optional<beneath::FileStamp> stamp_;
  std::optional<std::string> notice_;
};

// A workspace opened at start-up with its folder's calendar.
struct Opened {
  workspace::Workspace workspace;
  ProjectCalendar calendar;
};

// The workspace behind a mutex. A failure that escapes a command holding it
// (out of memory included) rejects that command only: every workspace
// operation leaves its record whole when it fails (each field a valid value,
// the caches checked back in), so the next command runs as usual. Before
// each command the folder's calendar is read again if its file changed.
//
// The commands of the project folder's files (workspace::file_command:
// opening, saving and creating a script) are answered without the lock
// (call_file): they read and write files below the root and touch nothing
// else of the workspace, so a save never waits behind a run. They read the
// root under a lock of its own, which a switch of folder takes after the
// workspace's.
class AppState {
 public:
  explicit AppState(workspace::Workspace workspace)
      : workspace_(std::move(workspace)), root_(workspace_.root), seen_(workspace_.seen_files) {}
  explicit AppState(Opened opened)
      : workspace_(std::move(opened.workspace)),
        calendar_(std::move(opened.calendar)),
        root_(workspace_.root),
        seen_(workspace_.seen_files) {}

  // "call": the workspace command's answer; throws a Rejection with the
  // text that rejects the page's call.
  Json call(std::string_view command, const Json& args);
  // "call" of a command of the project folder's files, answered as `call`
  // answers it but without the workspace's lock: beside a running command.
  Json call_file(std::string_view command, const Json& args);
  // "open_folder": switches to the folder and answers its WorkspaceInfo.
  Json open_folder(const std::string& path);
  // Removes the temporary files that writes killed half-way (a process
  // killed while a script saved) left in the project folder.
  void remove_abandoned_temporaries();

 private:
  // Runs `body` on the held workspace under the lock. A Rejection passes
  // through; any other exception becomes a Rejection saying what failed.
  Json locked(const std::function<Json(workspace::Workspace&)>& body);
  workspace::ProjectFolder folder() const;

  std::mutex mutex_;
  workspace::Workspace workspace_;
  ProjectCalendar calendar_;
  // The held workspace's root and what the editor saw of its files, for
  // the commands that run without its lock.
  mutable std::mutex root_mutex_;
  std::filesystem::path root_;
  std::shared_ptr<workspace::SeenFiles> seen_;
};

// The project folder of a start with these arguments: the first argument
// when it names a folder (resolved), else the current directory, $HOME,
// $USERPROFILE or "."; a refused argument is reported on `err`.
std::filesystem::path choose_root(int argc, const char* const* argv, std::ostream& err);

// Start-up: opens the workspace on the root, changes into it and, when that
// worked, installs its calendar (a failure's notice kept in the workspace).
Opened open_at_start(const std::filesystem::path& root, std::ostream& err);

}  // namespace zelk::desktop
