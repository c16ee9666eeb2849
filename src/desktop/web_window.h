// The application window: a GTK window holding a web view that shows the
// embedded page and carries the page's native calls to the back end.
#pragma once

#include <string>

#include "desktop/app_state.h"

namespace zelk::desktop {

// The window's fixed configuration.
struct WindowConfig {
  std::string label = "main";
  std::string title = "Zelk";
  int width = 1320;
  int height = 840;
  int min_width = 900;
  int min_height = 560;
  std::string page = "index.html";
};

// Shows the window and runs the GTK main loop until it closes, then ends
// the program (status 0) at once, stopping the command that may still run.
// Returns only when the loop cannot run (no display), with a description.
std::string run_window(AppState& state, const WindowConfig& config);

}  // namespace zelk::desktop
