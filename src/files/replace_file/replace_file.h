// Writing a whole file so that a failed write never destroys the old one.
//
// The bytes go to a temporary file in the target's folder, are flushed to
// disk, the temporary file is renamed over the target and the folder is
// flushed too; on any failure the temporary file is removed and the target
// is untouched. A file is never truncated and written in place: where a
// rename cannot stand in for a write (a file with other hard links, one
// whose owner or group cannot be given to the temporary file, a folder that
// refuses a temporary file, a file marked immutable or append-only, a folder
// marked append-only) the write fails with a ReplaceError saying so and the
// old file stays. The one exception is a file with other hard links whose
// writer makes sure it still holds what it last saw there (InPlace): that
// one is written in place, a copy of its old bytes kept beside it until the
// new ones are on disk. A file the user made read-only (no write
// permission for anyone, or none for this process) is refused as a write
// to it would be, and so is what is not a regular file at all (a pipe, a
// socket, a device): opening it to write could wait for ever.
//
// Seen from outside, success looks like a plain write: a new file gets 0666
// less the umask, a replaced file keeps its mode, owner and group, and
// through a symbolic link the linked file is replaced while the link stays.
//
// A write in progress holds a lock on its temporary file, which carries a
// mark of this helper's (an extended attribute no other program uses) until
// the rename. A write killed half-way leaves its temporary file behind; the
// next write of the same file removes every such file that is marked and
// that no process holds (no lock of any kind, open or mapped nowhere), and
// so does a sweep of a folder (remove_abandoned_temporaries). Only the mark
// proves a file this helper's: another program's file, or the user's, named
// as its temporary files are named, is never removed. A write asked to stop
// (a stop signal on its thread: the window closed) stops at its next
// buffer, and at the latest before the rename, and removes its temporary
// file; a process about to end without waiting for its writes removes
// theirs first (abandon_writes_in_progress).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/types.h>

#include "files/replace_file/limits.h"
#include "files/replace_file/output_digest.h"

namespace zelk::file_bridge {

// Writes all of `bytes` to the open descriptor or throws std::system_error.
using FileWriter = std::function<void(int fd, std::span<const uint8_t> bytes)>;

// The writer used by default: write(2) until done, retrying interruptions.
void write_all(int fd, std::span<const uint8_t> bytes);

// A file the helper would not write, for a reason of its own: `what()` is
// the whole text to show (the file system's text is inside it where there
// is one). Other failures are plain std::system_error, whose `what()` is
// the file system's text.
class ReplaceError : public std::system_error {
 public:
  ReplaceError(std::error_code code, std::string text) : std::system_error(code), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// Where a streamed file's bytes go. A producer appends to `text()` and
// calls `boundary()` after each record; once the text holds a write
// buffer's worth it is written out and emptied, so a file of any size
// needs only about a buffer of memory. A sink made without a file keeps
// everything in `text()`.
class FileSink {
 public:
  FileSink() = default;
  FileSink(int fd, const FileWriter& writer) : fd_(fd), writer_(&writer) {}

  std::string& text() { return text_; }
  void boundary() {
    if (writer_ != nullptr && text_.size() >= kWriteBufferBytes) drain();
  }
  // Bytes that follow the text, written out at once without a copy.
  void write(std::span<const uint8_t> bytes);
  // Writes out whatever is left.
  void finish() {
    if (writer_ != nullptr) drain();
  }

  // What the file holds, for a run whose outputs are noted
  // (noted_outputs.h): the write asks for it before the producer begins,
  // and the bytes are then digested as they go out, unless the producer
  // tells what they hold itself (`tell_content`: a workbook's bytes carry
  // the time it was made, so its cells tell it).
  void note_content() { noted_.emplace(); }
  bool notes_content() const { return noted_.has_value(); }
  // None: what the file holds can't be told.
  void tell_content(std::optional<uint64_t> content) {
    told_ = true;
    told_content_ = content;
  }
  // Once the file is finished, with note_content asked.
  std::optional<uint64_t> content() const { return told_ ? told_content_ : noted_->value(); }

 private:
  void drain();
  // Bytes on their way to the file.
  void digest(std::string_view bytes) {
    if (noted_ && !told_) noted_->add(bytes);
  }

  int fd_ = -1;
  const FileWriter* writer_ = nullptr;
  std::string text_;
  std::optional<OutputDigest> noted_;
  bool told_ = false;
  std::optional<uint64_t> told_content_;
};

// Makes the bytes `produce` gives the whole content of the file at `path`.
// Throws std::system_error (a ReplaceError where the helper refuses); an
// exception of `produce` is passed on after the temporary file is gone.
void replace_file_with(const std::filesystem::path& path, const std::function<void(FileSink&)>& produce,
                       const FileWriter& writer = write_all);

// Makes `bytes` the whole content of the file at `path`, as above.
void replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                  const FileWriter& writer = write_all);

// Which file a write made: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A write of a file with other hard links: a replacement would cut those
// names off, so such a file is refused, unless the caller gives a way to
// make sure the file still holds what it last saw there. Then the file is
// written in place, so that every name of it sees the new bytes. `as_seen`
// is asked about the file opened for the write (its descriptor, readable
// with pread, and its status) before a byte of it changes; false leaves
// the file as it is and throws NotAsSeen.
struct InPlace {
  std::function<bool(int fd, const struct stat& st)> as_seen;
};

// The file of a write in place no longer holds what the caller saw in it
// (InPlace): nothing was written.
class NotAsSeen : public std::system_error {
 public:
  NotAsSeen() : std::system_error(std::make_error_code(std::errc::operation_canceled)) {}
};

// What a write by name may find at the name and replace: only a file (a
// link there is refused, as anything not a regular file is), a file or a
// symbolic link, which the new file then takes the place of (the file the
// link led to is left as it is), or nothing: the file is made only while the
// name is free, and anything found there, or put there before the new file
// is renamed in, is left as it is and the write fails with EEXIST.
enum class AtName { File, FileOrLink, Nothing };

// As replace_file_with, for the file `name` (not followed if it is a link;
// a single name) in the folder held open as `folder`, which may be a
// handle that only names it: the folder checked is the folder written,
// whatever its path leads to meanwhile. The file now at the name.
FileIdentity replace_file_with_at(int folder, const std::string& name, const std::function<void(FileSink&)>& produce,
                                  const FileWriter& writer = write_all, AtName at = AtName::File);

// Makes `bytes` the whole content of the file `name` in the folder `folder`;
// with `in_place`, a file with other hard links is written in place (see
// InPlace) rather than refused. In place, a copy of the old bytes is made
// beside the file first (named ".{start of the name}.{16 hexadecimal
// digits}.old", never swept as a temporary file is) and removed once the
// new bytes are on disk; a write that fails half-way puts the old bytes
// back from it, and should that fail too, or the process end meanwhile, the
// copy stays and the refusal names it.
FileIdentity replace_file_at(int folder, const std::string& name, std::span<const uint8_t> bytes,
                             const FileWriter& writer = write_all, AtName at = AtName::File,
                             const InPlace* in_place = nullptr);

// Throws what a write of `name` in `folder` (as replace_file_at would
// make it, with `in_place` or without) refuses before it makes any file,
// so a caller can tell a write that can't happen before it asks the user
// about it.
void look_before_writing(int folder, const std::string& name, AtName at, bool in_place);

// Whether a file name is one this helper gives a temporary file:
// "." + the start of the target's name + "." + 16 lower-case hexadecimal
// digits + ".tmp".
bool is_temporary_name(std::string_view name);

// Removes, from the folder held open as `folder`, the temporary files of
// any target that no write holds any more (their process was killed).
// Nothing else is touched: a name must be a temporary file's exactly, and
// the file a plain file with no other name that carries this helper's
// mark, that no process holds a lock on (flock or fcntl) and that no other
// process has open or mapped into its memory. Best effort.
void remove_abandoned_temporaries(int folder);

// Something a write makes on its way (a temporary file, a folder of them)
// that must not outlive the process should it end before the write does.
// While it lives, abandon_writes_in_progress removes it; made after that,
// it removes what it stands for at once, so the write that made it fails.
class InProgress {
 public:
  // `name` in the folder held open as `folder` (a duplicate of the handle
  // is kept), or an absolute path with AT_FDCWD; `tree` for a folder and
  // all it holds.
  InProgress(int folder, std::string name, bool tree = false);
  ~InProgress();
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;

 private:
  uint64_t id_ = 0;
};

// For a process that ends now without waiting for its writes: removes what
// every write in progress made so far and makes every later write fail
// before it leaves anything. Any thread; the targets are left as they are.
void abandon_writes_in_progress();

}  // namespace zelk::file_bridge
