// What the window learns from the workspace's answers as they go by, for a
// page loaded again while a command still runs: that page's own commands
// wait behind the running one, yet it can show at once which folder is
// open, the files and modules last listed, and that a run is on its way.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "desktop/app_state.h"

namespace zelk::desktop {

class SeenAnswers {
 public:
  // As a command is queued on the command lane (the main thread), and on
  // the worker as it ends (`answer` null when it was rejected).
  void queued(std::string_view command);
  void ended(std::string_view command, const Json* answer);
  // Runs a queued command's body on the worker, then ends it.
  Json watch(std::string_view command, const std::function<Json()>& body);

  // Any thread: {"workspace", "files", "modules", "running"}: the last
  // WorkspaceInfo ("workspace" and "open_folder" answer one), the last file
  // list and module list of that folder (null where none was seen), and
  // whether a command the page shows as running (a run, a grid action, a
  // folder switch) is on its way, queued or running.
  Json known() const;

 private:
  mutable std::mutex mutex_;
  Json workspace_;
  Json files_;
  Json modules_;
  // Commands shown as running that were queued and have not ended.
  int running_ = 0;
};

// Whether the page shows the command as running ("Running…"): a run, a
// grid action, a switch of folder.
bool shown_running(std::string_view command);

}  // namespace zelk::desktop
