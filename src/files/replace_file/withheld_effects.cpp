// The scope of a withheld run and what it notes: the files written and
// read, each by the folder holding it and its name there.
#include "files/replace_file/withheld_effects.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace zelk::file_bridge {

WithheldEffects::WithheldEffects() : outer_(current_) { current_ = this; }

WithheldEffects::~WithheldEffects() { current_ = outer_; }

void WithheldEffects::note_write(int folder, const std::string& name) {
  std::optional<FilePlace> place = place_in(folder, name);
  if (place && std::find(written_.begin(), written_.end(), *place) == written_.end()) written_.push_back(std::move(*place));
}

void WithheldEffects::note_read(const std::filesystem::path& path, std::string shown) {
  // Where a write of the same path would land: a read through a link and a
  // write of the linked file meet there.
  std::filesystem::path target;
  try {
    target = link_target(path);
  } catch (const std::system_error&) {
    return;  // a link that can't be followed reads nothing either
  }
  struct stat held {};
  if (::stat(folder_of(target).c_str(), &held) != 0) return;  // nor does a path through no folder
  FilePlace place{held.st_dev, held.st_ino, target.filename().string()};
  const auto same = [&](const auto& read) { return read.first == place; };
  if (std::find_if(read_.begin(), read_.end(), same) == read_.end())
    read_.emplace_back(std::move(place), std::move(shown));
}

std::optional<std::string> WithheldEffects::read_back() const {
  for (const auto& [place, path] : read_)
    if (std::find(written_.begin(), written_.end(), place) != written_.end()) return path;
  return std::nullopt;
}

}  // namespace zelk::file_bridge
