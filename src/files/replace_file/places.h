// Where a whole-file write of a path lands: the file a chain of links ends
// at, and the folder holding it. The replace-file helper writes there, and
// withheld runs tell files apart by it.
#pragma once

#include <filesystem>

namespace zelk::file_bridge {

// The file a chain of symbolic links from `path` ends at (which may not
// exist yet); std::system_error when a link can't be read or the chain is
// longer than kMaxLinkHops.
std::filesystem::path link_target(std::filesystem::path path);

// The folder holding `target`: its parent, or "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& target);

}  // namespace zelk::file_bridge
