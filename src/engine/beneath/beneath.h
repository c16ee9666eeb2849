// Opening files beneath a folder, so that checking where a path leads and
// using it are one step: every component is looked up inside the folder
// held open before it, never again by name from the top.
//
// A `Root` holds a folder open. Paths below it are resolved one component at
// a time: a folder is entered without following a link, a link is read and
// followed only while it stays below the root (a relative target through
// the folders held so far, an absolute one that names a place below the
// root's own path), and ".." never climbs above the root. A folder swapped
// for a link that leads out, at any moment, is then either seen as that
// link and refused, or was entered before the swap and is still the one
// held. Where the kernel resolves beneath a folder itself (openat2 with
// RESOLVE_BENEATH), that is tried first; what it refuses (an absolute link
// that names a place inside, say) is resolved by the walk, which decides.
//
// Reading never blocks on what is not a regular file: a pipe, a socket or a
// device is looked at through a handle that neither reads nor writes it and
// refused with `Refusal::NotRegular`, so a pipe named like a script never
// freezes the command that meets it.
//
// Every regular file opened for reading here is a read noted in the
// thread's NotedReads (noted_reads.h) with the stamp of the descriptor
// opened, so what is kept of a file is kept under the file that was read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace zelk::beneath {

// Refusals of this facility's own, beside the system's errors; their texts
// read like the system's ("Not a regular file"). ChangedWhileOpened: the
// name led to another file by the time it was opened than when it was
// looked at (a file renamed over it meanwhile).
enum class Refusal { LeavesRoot = 1, NotRegular, ChangedWhileOpened };
const std::error_category& refusal_category();
inline std::error_code make_error_code(Refusal refusal) { return {static_cast<int>(refusal), refusal_category()}; }

inline constexpr size_t kNoStep = SIZE_MAX;

// One name a resolution looked up, in the order it looked: what the name
// was then, by device and inode (a link by the target it holds).
struct Step {
  enum Kind : uint8_t { Missing, Folder, File, Link };
  std::string path;  // the name below the root, spelled by the folders it was found in
  std::string link;  // a link's target, as the link holds it
  Kind kind = Missing;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  // Of a name that is no folder: when its status last changed (in
  // nanoseconds) and its size, so that a file written to in place is told
  // apart. (A folder's change with every entry made in it tells nothing.)
  int64_t changed = 0;
  int64_t size = 0;
  // The link whose target this name is part of (its index in the trail),
  // or kNoStep for a name of the path itself.
  size_t behind = kNoStep;
  bool operator==(const Step&) const = default;
};

// An open descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// A path's last component as found: the folder holding it (held open, a
// handle that only names it) and the component's name in that folder.
struct Place {
  Fd folder;
  std::string name;
};

// How a root resolves paths: the kernel's beneath-resolution first where it
// has one, or always the walk (which tests use to exercise it anywhere).
enum class Resolution { Best, Walk };

class Root {
 public:
  // Opens the folder; links on its own path are followed (the root itself
  // is trusted). An invalid root on failure, with `error` set.
  static Root open(const std::filesystem::path& folder, std::error_code& error,
                   Resolution resolution = Resolution::Best);

  int fd() const { return fd_.get(); }

  // Opens `relative` below the root with open(2)'s `flags` (O_CLOEXEC
  // added). Links are followed while they stay below the root, the last
  // one too unless `flags` holds O_NOFOLLOW. Refused with LeavesRoot when
  // the path leads out; an absolute path leads out.
  Fd open(std::string_view relative, int flags, std::error_code& error, mode_t mode = 0) const;

  // The regular file at `relative` opened for reading; anything else is
  // refused without being opened for reading or writing (NotRegular; a
  // folder with EISDIR).
  Fd open_regular(std::string_view relative, std::error_code& error) const;

  // The folder holding the last component of `relative` and its name, the
  // last component's links followed (while they stay below) when
  // `follow_last`. With `made`, missing folders on the way are created and
  // each is noted there (the folder it was made in and its name) in the
  // order they were made, so that a failure after them can remove them.
  Place locate(std::string_view relative, bool follow_last, std::error_code& error,
               std::vector<Place>* made = nullptr) const;

  // Where `relative` leads, as locate(relative, true) finds it, with every
  // name looked up on the way noted in `trail`.
  struct Trail;
  Place trace(std::string_view relative, Trail& trail, std::error_code& error) const;

 private:
  class Walk;
  Fd fd_;
  std::filesystem::path real_;  // the root's own path with its links resolved
  Resolution resolution_ = Resolution::Best;
};

// Every name a trace looked up, in order: the path's own names, and after
// each link the names of its target (marked as behind it). A link's
// target's names come right after the link, so the names behind a link
// are the steps after it up to the first that is not behind it.
struct Root::Trail {
  std::vector<Step> steps;
  size_t name = kNoStep;  // the path's own last name, once it was looked up
};

// The regular file at `path` (links followed as open(2) follows them)
// opened for reading; anything else is refused as Root::open_regular does.
// While a `Confined` lives on the calling thread, the path is opened as
// that confinement says instead. Noted as a read of `path`.
Fd open_regular(const std::filesystem::path& path, std::error_code& error);

// For tests: while one lives on a thread, each open_regular there (of a
// plain path or below a root) first calls `before` with the path it notes,
// where a race at the name would change what the name leads to between
// what was looked at before and the open; and `between`, when given, once
// it has looked at the file and before it opens it for reading.
class BeforeOpen {
 public:
  explicit BeforeOpen(std::function<void(std::string_view path)> before,
                      std::function<void(std::string_view path)> between = {});
  ~BeforeOpen();
  BeforeOpen(const BeforeOpen&) = delete;
  BeforeOpen& operator=(const BeforeOpen&) = delete;

  std::function<void(std::string_view path)> before;
  std::function<void(std::string_view path)> between;
};

// Confines the plain-path `open_regular` of the thread that makes it, for
// as long as it lives: a path below `base` (the path `root` was opened on)
// is resolved beneath `root`, links followed only while they stay below
// it, and any other path is refused with LeavesRoot. It serves a command
// that hands a path below the project folder to readers that open files by
// name (the column inference) and must still never follow a link out,
// even one swapped in while they read. Confinements do not nest.
class Confined {
 public:
  Confined(const Root& root, const std::filesystem::path& base);
  ~Confined();
  Confined(const Confined&) = delete;
  Confined& operator=(const Confined&) = delete;

  // The file at `path` opened as the confinement says (noted by the plain
  // open_regular that asks it).
  Fd open_regular(const std::filesystem::path& path, std::error_code& error) const;

 private:
  const Root& root_;
  std::string base_;  // `base` without trailing "/", then one "/"
};

// The bytes from where `fd` stands to the end of the file, or the first
// `most` of them, interruptions retried; on a read error `error` is set.
// `between`, when given, is called before each piece is read (a check's
// budget asked whether to go on, which may throw).
std::string read_to_end(int fd, std::error_code& error, size_t most = SIZE_MAX, void (*between)() = nullptr);

// Reads the next bytes of `fd` into `into`, at most `most` of them,
// interruptions retried: how many it read, 0 at the end of the file (or on
// a read error, with `error` set).
size_t read_piece(int fd, char* into, size_t most, std::error_code& error);

// The bytes this thread has read from files through read_piece and
// read_to_end so far. Whether a file refused by its size or its header was
// read past what was looked at shows here, whatever the time it took.
uint64_t bytes_read_here();

// The size of the open file `fd` as its metadata gives it, 0 when that
// can't be read (a reader bounded by its size then meets the bound as it
// reads): what a whole-file read is judged by before any byte is read.
uint64_t size_of(int fd);

// Whether the kernel resolves paths beneath a folder itself (probed once).
bool kernel_resolves_beneath();

}  // namespace zelk::beneath

template <>
struct std::is_error_code_enum<zelk::beneath::Refusal> : std::true_type {};
