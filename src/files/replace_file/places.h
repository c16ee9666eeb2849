// Where a whole-file write of a path lands: the file a chain of links ends
// at, and the folder holding it. The replace-file helper writes there, and
// withheld runs and noted outputs tell files apart by it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zelk::file_bridge {

// The file a chain of symbolic links from `path` ends at (which may not
// exist yet); std::system_error when a link can't be read or the chain is
// longer than kMaxLinkHops.
std::filesystem::path link_target(std::filesystem::path path);

// The folder holding `target`: its parent, or "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& target);

// A file by the folder holding it (device and inode) and its name there:
// "data.csv" and "./data.csv" are one place, and so is a file written
// through a link and by its own name.
struct FilePlace {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  bool operator==(const FilePlace&) const = default;
};

// The place of `name` in the folder held open as `folder`; none when the
// folder can't be looked at.
std::optional<FilePlace> place_in(int folder, std::string name);

}  // namespace zelk::file_bridge
