// Runs a piece of the peer run in a child process with a time limit, so an
// operation that crashes or takes far too long costs the run one line rather
// than the whole run. The child starts from a copy of the parent's memory
// (the session as built), prints its own lines and exits.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zelk::peers {

// Runs `work` in a child; nothing when it exits normally, else why not
// ("over the 60 s limit", "crashed with signal 11", ...). Flushes stdout
// first, so the child's lines follow the parent's.
std::optional<std::string> run_in_child(const std::function<void()>& work, int limit_seconds);

}  // namespace zelk::peers
