// The processes this program started: the web view's helpers (the page's
// process, the network process). They end with the window: left to notice
// on their own that the program is gone, they run their exit work first,
// which takes seconds when the machine is busy.
#pragma once

namespace zelk::desktop {

// Kills every process this one started that still runs (nothing of theirs
// is kept past the window), without waiting for them: the system ends them
// while this program ends.
void end_child_processes();

}  // namespace zelk::desktop
