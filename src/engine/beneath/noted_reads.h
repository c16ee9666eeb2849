// What a read read: the stamp that tells one version of a file from
// another, taken from the descriptor the read opened, and the reads of a
// thread noted while a NotedReads lives there.
//
// What is kept of a file (a reader's cells, what a check learned of it, a
// listing made from it) is kept under the stamp of the file it was made
// from. A stamp taken by the path before the read and the read's own open
// are two lookups of one name: a link retargeted between them would keep
// the second file's content under the first file's stamp. So a kept thing
// takes its stamp from the reads noted while it was made: each open of a
// file for reading notes the stamp of the descriptor it opened (or that it
// opened nothing), and what is answered from something kept notes the
// stamp that was kept with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace zelk::beneath {

// A file's identity (device and inode) with its size and modification and
// change times: a changed file has another stamp. A file rewritten with its
// old size and modification time put back (a copy or an unpacked archive
// that keeps times) still has a new change time, which no one can set, or
// is another inode altogether.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::uint32_t mtime_nanos = 0;
  std::int64_t ctime_seconds = 0;
  std::uint32_t ctime_nanos = 0;

  bool operator==(const FileStamp&) const = default;
  // The same file, any version of it.
  bool same_file(const FileStamp& other) const { return device == other.device && inode == other.inode; }
};

// The stamp of the file now at `path` (links followed as open(2) follows
// them); none when its metadata can't be read.
std::optional<FileStamp> stamp_at(const std::string& path);
// The stamp a file's metadata tells.
FileStamp stamp_from(const struct stat& info);

// One read: the path the file was opened by, and the stamp of the file it
// opened, none when it opened none (missing, refused, unreadable).
struct NotedRead {
  std::string path;
  std::optional<FileStamp> stamp;
  bool operator==(const NotedRead&) const = default;
};

// The one version of one file all of `reads` read: none when there are
// none, one opened nothing, or they met two files or two versions of one.
std::optional<FileStamp> only_file(const std::vector<NotedRead>& reads);

// Whether each of `reads` would read the file it read again: its path
// leads to a file of the stamp it read (or still to none).
bool still_read(const std::vector<NotedRead>& reads);

// While one lives on a thread, every read there is noted in it, and in
// every other one living there: each regular file open_regular opens (a
// plain path as given, a path below a root joined to the root's path), or
// fails to open, and what note_read is told. Scopes nest; a read is noted
// once a scope however often it is made.
class NotedReads {
 public:
  NotedReads();
  ~NotedReads();
  NotedReads(const NotedReads&) = delete;
  NotedReads& operator=(const NotedReads&) = delete;

  const std::vector<NotedRead>& reads() const { return reads_; }
  // The one version of one file every read noted here read, if any: what
  // is kept of the reads is kept under it, or not at all.
  std::optional<FileStamp> only_file() const { return beneath::only_file(reads_); }

  // For work that runs on a stack of its own (eval::SetAside): the
  // innermost scope living on this thread (none: none lives) put in place,
  // giving the one that was. The work's scopes are its own, linked below
  // one another and never to its callers': going on with it puts its
  // innermost in place, and setting it aside its caller's again.
  static NotedReads* exchange_innermost(NotedReads* innermost);

 private:
  friend void note_read(std::string_view path, const std::optional<FileStamp>& stamp);

  std::vector<NotedRead> reads_;
  NotedReads* below_ = nullptr;
};

// Notes a read of `path` that read the file `stamp` stands for (none: no
// file) in every scope living on this thread; nothing without one.
void note_read(std::string_view path, const std::optional<FileStamp>& stamp);

}  // namespace zelk::beneath
