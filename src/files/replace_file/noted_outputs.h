// What a run gives besides its value, noted while a NotedOutputs lives on
// the thread: each whole file it writes, by where the write lands and a
// digest of what the file holds, in the order written, and a digest of
// everything it prints. A host tells two runs' outputs apart by them
// without keeping a byte of either. A withheld run (withheld_effects.h)
// notes what it would write and print, with the digests the run that
// writes and prints them notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/replace_file/output_digest.h"
#include "files/replace_file/places.h"

namespace zelk::file_bridge {

struct RunOutputs {
  struct File {
    std::optional<FilePlace> place;   // none: the folder could not be looked at
    std::optional<uint64_t> content;  // none: what it holds can't be told
  };
  std::vector<File> files;
  OutputDigest printed;

  // Whether the two wrote the same files with the same content in the
  // same order and printed the same text; never where a file's place or
  // content can't be told.
  bool same_as(const RunOutputs& other) const;
};

class NotedOutputs {
 public:
  NotedOutputs();
  ~NotedOutputs();
  NotedOutputs(const NotedOutputs&) = delete;
  NotedOutputs& operator=(const NotedOutputs&) = delete;

  // The scope living on this thread, or none.
  static NotedOutputs* current() { return current_; }

  // A write of `name` in the folder held open as `folder`, holding what
  // `content` digests.
  void note_write(int folder, const std::string& name, std::optional<uint64_t> content);
  void note_print(std::string_view text) { outputs_.printed.add(text); }

  RunOutputs take() { return std::move(outputs_); }

 private:
  static inline constinit thread_local NotedOutputs* current_ = nullptr;
  NotedOutputs* outer_ = nullptr;
  RunOutputs outputs_;
};

}  // namespace zelk::file_bridge
