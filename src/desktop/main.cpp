// Start-up of the desktop application: the project folder, its workspace,
// directory and calendar, then the window on the main thread.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "desktop/app_state.h"
#include "engine/values/cell_buffer.h"
#include "desktop/command_worker.h"
#include "desktop/page_files.h"
#include "desktop/web_window.h"

namespace {

// Exit status of a start that cannot go on, as an abnormal stop reports it.
inline constexpr int kAbnormalExit = 101;

}  // namespace

int main(int argc, char** argv) {
  using namespace zelk::desktop;
  zelk::values::keep_freed_memory();
  const std::filesystem::path root = choose_root(argc, argv, std::cerr);
  AppState state(open_at_start(root, std::cerr));

  // The window's context (its configuration and the page it opens) is put
  // together on a thread of its own with a fixed stack, joined at once.
  std::optional<WindowConfig> config;
  const bool started = run_on_stack(kStartupStackBytes, [&] {
    WindowConfig c;
    if (find_page_file("/" + c.page)) config = std::move(c);
  });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return kAbnormalExit;
  }
  if (!config) {
    std::fprintf(stderr, "zelk: the window's context failed during creation: the page is missing\n");
    return kAbnormalExit;
  }
  const std::string failure = run_window(state, *config);
  if (!failure.empty()) {
    std::fprintf(stderr, "error while running the zelk desktop app: %s\n", failure.c_str());
    return kAbnormalExit;
  }
  return 0;
}
