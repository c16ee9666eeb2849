// The scope of a run whose outputs are noted, and how two runs' outputs
// compare.
#include "files/replace_file/noted_outputs.h"

#include <algorithm>

namespace zelk::file_bridge {

bool RunOutputs::same_as(const RunOutputs& other) const {
  const auto same = [](const File& a, const File& b) {
    return a.place && a.content && b.place && b.content && *a.place == *b.place && *a.content == *b.content;
  };
  return printed == other.printed &&
         std::equal(files.begin(), files.end(), other.files.begin(), other.files.end(), same);
}

NotedOutputs::NotedOutputs() : outer_(current_) { current_ = this; }

NotedOutputs::~NotedOutputs() { current_ = outer_; }

void NotedOutputs::note_write(int folder, const std::string& name, std::optional<uint64_t> content) {
  outputs_.files.push_back({place_in(folder, name), content});
}

}  // namespace zelk::file_bridge
