// The process-wide state the console functions read: the script-argument
// list and the terminal-colour decision.
#pragma once

#include <shared_mutex>
#include <string>
#include <vector>

namespace zelk::file_bridge {

// The list args() copies. Nothing in the system fills it; a host that
// wants scripts to see arguments writes it under the lock.
struct ScriptArgList {
  std::shared_mutex lock;
  std::vector<std::string> values;
};
extern ScriptArgList SCRIPT_ARGS;

// Whether printed tables are coloured, for one environment and standard
// output: CLICOLOR_FORCE set to anything but "0" turns colour on; else
// NO_COLOR set turns it off; else CLICOLOR "0" turns it off; else it is on
// exactly when standard output is a terminal. A null text is an unset
// variable.
bool decide_colour(const char* clicolor_force, const char* no_color, const char* clicolor, bool stdout_is_terminal);

// decide_colour for this process, made on first use and kept.
bool colour_enabled();

}  // namespace zelk::file_bridge
