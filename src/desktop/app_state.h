// The one workspace behind its lock, the two native commands that reach it,
// and the start-up steps that choose the project folder and its calendar.
// Nothing here knows the window: the shell and the test server share it.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "workspace/lib/workspace.h"

namespace zelk::desktop {

using workspace::Json;
using workspace::Rejection;

inline constexpr std::string_view kOutOfMemory = "out of memory: the command was stopped";

// The workspace behind a mutex. A failure that escapes a command holding it
// (out of memory included) rejects that command only: every workspace
// operation leaves its record whole when it fails (each field a valid value,
// the caches checked back in), so the next command runs as usual.
class AppState {
 public:
  explicit AppState(workspace::Workspace workspace) : workspace_(std::move(workspace)) {}

  // "call": the workspace command's answer; throws a Rejection with the
  // text that rejects the page's call.
  Json call(std::string_view command, const Json& args);
  // "open_folder": switches to the folder and answers its WorkspaceInfo.
  Json open_folder(const std::string& path);

 private:
  // Runs `body` on the held workspace under the lock. A Rejection passes
  // through; any other exception becomes a Rejection saying what failed.
  Json locked(const std::function<Json(workspace::Workspace&)>& body);

  std::mutex mutex_;
  workspace::Workspace workspace_;
};

// The project folder of a start with these arguments: the first argument
// when it names a folder (resolved), else the current directory, $HOME,
// $USERPROFILE or "."; a refused argument is reported on `err`.
std::filesystem::path choose_root(int argc, const char* const* argv, std::ostream& err);

// Installs the folder's "holidays.toml" as the process-wide calendar, or
// the built-in one when there is none or it fails to load: then its
// headline goes to `err` and is returned, for the page to show as well.
std::optional<std::string> install_calendar(const std::filesystem::path& root, std::ostream& err);

// Start-up: opens the workspace on the root, changes into it and, when that
// worked, installs its calendar (a failure kept in the workspace).
workspace::Workspace open_at_start(const std::filesystem::path& root, std::ostream& err);

}  // namespace zelk::desktop
