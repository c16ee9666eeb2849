// Runs whose effects are withheld: runs a host makes only to learn what a
// script gives, which must leave the world as it found it.
//
// While a WithheldEffects lives on a thread, every whole-file write made
// there writes nowhere. All of them go through the replace-file helper, so
// none escapes: the helper looks at the target as a write would, up to
// the point of making its temporary file (a folder, a pipe, a read-only
// file, a name the folder can't hold, a folder that takes no new file are
// refused alike) and makes the bytes into a sink that drops them (a cell no
// format can write fails alike), but creates, renames and removes nothing,
// and notes the file as written. The xlsx writer makes no workbook then.
// print writes nothing, and input reads nothing: it gives blank, as at the
// end of the input, and notes that the script asked.
//
// The file functions note each file they read. A run that reads a file it
// writes (or would write) gives what it gives only once: a withheld run
// reads the file as it was, a run of the user's own reads it as the last
// one left it. `read_back` names such a file, so the host can refuse to
// answer from the run.
//
// Files are told apart by the folder that holds them (device and inode)
// and their name there, the last links followed as a write follows them:
// "data.csv" and "./data.csv" are one file, and so is a file read through a
// link and written by its own name. Scopes nest; an inner one notes only
// what is done while it lives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/replace_file/places.h"

namespace zelk::file_bridge {

class WithheldEffects {
 public:
  WithheldEffects();
  ~WithheldEffects();
  WithheldEffects(const WithheldEffects&) = delete;
  WithheldEffects& operator=(const WithheldEffects&) = delete;

  // The scope living on this thread, or none.
  static WithheldEffects* current() { return current_; }

  // A write of `name` in the folder held open as `folder`, withheld.
  void note_write(int folder, const std::string& name);
  // A read of the file at `path`, which the script named `shown` (a
  // module by its path in the project, never where the project lies).
  void note_read(const std::filesystem::path& path, std::string shown);
  // A read of the file at `path`, as the script named it.
  void note_read(const std::filesystem::path& path) { note_read(path, path.string()); }
  void note_input() { asked_input_ = true; }

  // The first file both read and written, named as its read was.
  std::optional<std::string> read_back() const;
  // Whether input() was asked for.
  bool asked_input() const { return asked_input_; }

 private:
  static inline constinit thread_local WithheldEffects* current_ = nullptr;
  WithheldEffects* outer_ = nullptr;
  std::vector<FilePlace> written_;
  std::vector<std::pair<FilePlace, std::string>> read_;
  bool asked_input_ = false;
};

// Notes a read of the file at `path` in the scope living on this thread;
// nothing without one.
inline void note_read(const std::filesystem::path& path) {
  if (WithheldEffects* withheld = WithheldEffects::current()) [[unlikely]]
    withheld->note_read(path);
}

}  // namespace zelk::file_bridge
