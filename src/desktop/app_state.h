// The one workspace behind its lock, the two native commands that reach it,
// and the start-up steps that choose the project folder and its calendar.
// Nothing here knows the window: the shell and the test server share it.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

#include "workspace/lib/workspace.h"

namespace zelk::desktop {

using workspace::Json;
using workspace::Rejection;

inline constexpr std::string_view kPoisoned = "the workspace lock is poisoned";

// The workspace behind a mutex that, once an unexpected failure has escaped
// a command holding it, refuses every later command for the life of the
// process: the workspace may be half-changed, so nothing reads it again.
class AppState {
 public:
  explicit AppState(workspace::Workspace workspace) : workspace_(std::move(workspace)) {}

  // "call": the workspace command's answer; throws a Rejection with the
  // text that rejects the page's call.
  Json call(std::string_view command, const Json& args);
  // "open_folder": switches to the folder and answers its WorkspaceInfo.
  Json open_folder(const std::string& path);

  bool poisoned();

 private:
  // Runs `body` on the held workspace under the lock. A Rejection passes
  // through; any other exception poisons the lock and rejects this call too.
  Json locked(const std::function<Json(workspace::Workspace&)>& body);

  std::mutex mutex_;
  bool poisoned_ = false;
  workspace::Workspace workspace_;
};

// The project folder of a start with these arguments: the first argument
// when it names a folder (resolved), else the current directory, $HOME,
// $USERPROFILE or "."; a refused argument is reported on `err`.
std::filesystem::path choose_root(int argc, const char* const* argv, std::ostream& err);

// Installs the folder's "holidays.toml" as the process-wide calendar, or
// the built-in one when there is none or it fails to load (its headline
// goes to `err`).
void install_calendar(const std::filesystem::path& root, std::ostream& err);

// Start-up: opens the workspace on the root, changes into it and, when that
// worked, installs its calendar.
workspace::Workspace open_at_start(const std::filesystem::path& root, std::ostream& err);

}  // namespace zelk::desktop
