// The replace-file helper: resolve links, refuse what a rename cannot
// replace, clear what killed writes left, clean up after a failure, and
// know what the writes in progress made, for a process that ends early.
#include "files/replace_file/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "files/replace_file/noted_outputs.h"
#include "files/replace_file/places.h"
#include "files/replace_file/withheld_effects.h"
#include "engine/runtime/run_budget.h"

namespace zelk::file_bridge {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

std::string os_text(int error) { return std::generic_category().message(error); }

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  explicit Descriptor(int held = -1) : fd(held) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  int release() {
    const int taken = fd;
    fd = -1;
    return taken;
  }
};

// Whether the user made the file read-only: no write permission for anyone,
// or none the system grants this process. A rename would replace it all the
// same (it needs only the folder), so it is refused as a write would be.
bool read_only(int folder, const std::string& name, const struct stat& file) {
  if ((file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// The inode flags (chattr's) that forbid a replacement, as statx reads
// them without opening the file (none where it can't tell): an immutable
// file takes no change at all, and an append-only one no change but
// additions, so neither may be renamed over; an append-only folder gives up
// no name, so a temporary file in it could never be renamed, nor removed
// after. faccessat tells none of them apart: it answers EPERM, not EACCES,
// for an immutable file, and nothing for an append-only one.
uint64_t inode_flags(int folder, const char* name) {
  struct statx held {};
  const int at = *name == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (::statx(folder, name, at, 0, &held) != 0) return 0;
  return held.stx_attributes & held.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
}

// The refusal of a write that can make no temporary file beside its
// target: with no old file to keep, the plain one a new file gets.
[[noreturn]] void no_temporary(bool exists, int error) {
  if (!exists) fail(error);
  throw ReplaceError(std::error_code(error, std::generic_category()),
                     fmt::format("no temporary file could be made beside it ({}), so it was left as it was",
                                 os_text(error)));
}

[[noreturn]] void owner_not_kept(int error) {
  throw ReplaceError(std::error_code(error, std::generic_category()),
                     fmt::format("its owner and group can't be given to a replacement ({}), so it was left as it was",
                                 os_text(error)));
}

// Whether this process may give a file away (CAP_CHOWN in effect); when
// that can't be told, the replacement's own change of owner decides.
bool may_give_files_away() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return true;
  return (data[CAP_TO_INDEX(CAP_CHOWN)].effective & CAP_TO_MASK(CAP_CHOWN)) != 0;
}

bool in_own_groups(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether a file made now in `folder` could be given the owner and group of
// `old`, as a replacement must be. It belongs to this process's user, and
// to its group or to the folder's where the folder hands its group down; a
// new owner needs the right to give files away, and so does a group the
// process is not in.
bool owner_can_be_kept(int folder, const struct stat& old) {
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) return true;  // left to the replacement's own change
  const uid_t user = ::geteuid();
  const gid_t group = (holder.st_mode & S_ISGID) != 0 ? holder.st_gid : ::getegid();
  if (old.st_uid == user && old.st_gid == group) return true;
  if (may_give_files_away()) return true;
  return old.st_uid == user && in_own_groups(old.st_gid);
}

// What a replacement of `name` in `folder` meets before it makes anything:
// the old file (when there is one) and every refusal that can be told
// without making a file: a name the folder can't hold (none at all, as a
// path ending in "/" gives, or a name too long), what is not a plain file
// or is held elsewhere too, a read-only file, a folder where no temporary
// file can be made, an owner no replacement could take. The real write and
// a withheld one both come this way, so a withheld write refuses what the
// real one would before it writes a byte.
struct Target {
  bool exists = false;
  struct stat old {};
  // A file with other hard links that its writer may write in place.
  bool in_place = false;
};

Target look_at_target(int folder, const std::string& name, AtName at, bool may_write_in_place) {
  // The rename would find no entry to make.
  if (name.empty()) fail(ENOENT);
  Target target;
  if (::fstatat(folder, name.c_str(), &target.old, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link to replace is no file to keep: the new file is made as one
    // that did not exist.
    target.exists = !(S_ISLNK(target.old.st_mode) && at == AtName::FileOrLink);
  } else if (errno != ENOENT) {
    fail(errno);  // a name too long for the folder, a folder that can't be searched
  }
  if (target.exists && at == AtName::Nothing) fail(EEXIST);
  const struct stat& old = target.old;
  if (target.exists && S_ISDIR(old.st_mode)) fail(EISDIR);
  // A pipe, socket or device: opening it to write could wait for ever, and
  // a rename would put a file in its place.
  if (target.exists && !S_ISREG(old.st_mode))
    throw ReplaceError(beneath::make_error_code(beneath::Refusal::NotRegular),
                       "it is not a regular file, so nothing was written to it");
  target.in_place = target.exists && old.st_nlink > 1 && may_write_in_place;
  if (target.exists && old.st_nlink > 1 && !target.in_place)
    throw ReplaceError(std::make_error_code(std::errc::too_many_links),
                       "it has other hard links, which a replacement would cut off, so it was left as it was");
  const uint64_t marked = target.exists ? inode_flags(folder, name.c_str()) : 0;
  if ((marked & STATX_ATTR_IMMUTABLE) != 0)
    throw ReplaceError(std::make_error_code(std::errc::operation_not_permitted),
                       "it is marked immutable, so it was left as it was");
  if ((marked & STATX_ATTR_APPEND) != 0)
    throw ReplaceError(std::make_error_code(std::errc::operation_not_permitted),
                       "it is marked append-only, so it can't be replaced and was left as it was");
  if (target.exists && read_only(folder, name, old))
    throw ReplaceError(std::make_error_code(std::errc::permission_denied), "it is read-only, so it was left as it was");
  // The temporary file (or, in place, the copy of the old bytes) needs a
  // folder this process may add to, and take a name out of.
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) no_temporary(target.exists, errno);
  if ((inode_flags(folder, "") & STATX_ATTR_APPEND) != 0) {
    if (!target.exists) fail(EPERM);
    throw ReplaceError(std::make_error_code(std::errc::operation_not_permitted),
                       "its folder is marked append-only, where no temporary file can be renamed over it, so it was "
                       "left as it was");
  }
  // Written in place, the file keeps its owner.
  if (target.exists && !target.in_place && !owner_can_be_kept(folder, old)) owner_not_kept(EPERM);
  return target;
}

// Temporary files of a target are named ".{prefix}.{16 hex digits}.tmp",
// the prefix being the start of the target's name.
std::string temporary_prefix(const std::string& target) {
  std::string name = target;
  if (name.size() > kTemporaryNamePrefixBytes) name.resize(kTemporaryNamePrefixBytes);
  return "." + name + ".";
}

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kRandomDigits = 16;

bool hex_digits(std::string_view digits) {
  for (const char c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool is_temporary_of(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomDigits + kTemporarySuffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return false;
  return hex_digits(name.substr(prefix.size(), kRandomDigits));
}

// What the writes in progress made, for a process that ends without them.
struct Made {
  int folder;  // a duplicate of the folder's handle, or AT_FDCWD
  std::string name;
  bool tree;
};

struct Writes {
  std::mutex mutex;
  std::map<uint64_t, Made> made;
  uint64_t next = 1;
  bool abandoned = false;
};

// Never destroyed: a write may still end on another thread while the
// process ends.
Writes& writes() {
  static Writes* const all = new Writes;
  return *all;
}

// The mark every temporary file of this helper carries while it is written
// (an extended attribute no other program uses): what a sweep removes must
// carry it, so a file of another program's, or the user's, named as ours
// never is. Where the file system keeps no such attribute nothing is
// marked, and what a killed write left there stays.
constexpr const char* kMarkName = "user.zelk.temporary";
constexpr std::string_view kMarkValue = "an unfinished write of zelk";

void mark(int fd) { ::fsetxattr(fd, kMarkName, kMarkValue.data(), kMarkValue.size(), XATTR_CREATE); }
void unmark(int fd) { ::fremovexattr(fd, kMarkName); }
bool marked(int fd) {
  char value[kMarkValue.size() + 1];
  const ssize_t n = ::fgetxattr(fd, kMarkName, value, sizeof value);
  return n == static_cast<ssize_t>(kMarkValue.size()) && std::string_view(value, kMarkValue.size()) == kMarkValue;
}

// Whether another process holds a record lock (fcntl's, POSIX or open-file
// lock) on any part of the file; one that can't be asked is taken as held.
bool record_locked(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

using Identity = std::pair<dev_t, ino_t>;

// The files a process maps into its memory, by the device and inode its
// map list gives each mapping (a file stays mapped after its descriptor is
// closed). The list, not the process's map_files folder, whose links only a
// process with administrator rights may follow.
template <class Each>
void mapped_files(std::string_view pid, const Each& each) {
  const Descriptor maps{::open(fmt::format("/proc/{}/maps", pid).c_str(), O_RDONLY | O_CLOEXEC)};
  if (maps.fd < 0) return;
  std::error_code error;
  const std::string lines = beneath::read_to_end(maps.fd, error);
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    // "start-end perms offset major:minor inode [path]", numbers of the
    // device in hexadecimal; inode 0 maps no file.
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(lines.substr(at, end - at).c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 &&
        inode != 0)
      each(Identity{::makedev(major, minor), static_cast<ino_t>(inode)});
    at = end + 1;
  }
}

// Which of `files` some other process has open or mapped, as far as /proc
// shows it (processes of other users can't be looked into; this process is
// the one looking, and holds them open itself).
std::set<Identity> open_elsewhere(const std::set<Identity>& files) {
  std::set<Identity> found;
  const auto note = [&](const Identity& file) {
    if (files.contains(file)) found.insert(file);
  };
  const std::string self = std::to_string(::getpid());
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return files;
  while (const dirent* process = ::readdir(processes)) {
    const std::string_view pid = process->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos || pid == self) continue;
    if (DIR* open = ::opendir(fmt::format("/proc/{}/fd", pid).c_str())) {
      while (const dirent* entry = ::readdir(open)) {
        struct stat st {};
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(open), entry->d_name, &st, 0) == 0)
          note({st.st_dev, st.st_ino});
      }
      ::closedir(open);
    }
    mapped_files(pid, note);
  }
  ::closedir(processes);
  return found;
}

// Removes the temporary files `mine` picks out that carry this helper's
// mark and that no process holds any more (the write's process was
// killed): nobody has a lock on one (flock or fcntl) nor has it open or
// mapped, and it has no other name. Best effort: a file that cannot be
// looked at stays.
template <class Mine>
void remove_abandoned(int folder, const Mine& mine) {
  DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing == nullptr) return;
  struct Found {
    std::string name;
    Descriptor file;  // holding its lock until it is removed
    Identity identity;
  };
  std::vector<Found> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!mine(name)) continue;
    // A file this process is making is locked as it is made (below).
    const std::lock_guard making(writes().mutex);
    Descriptor file{::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) file.fd = ::openat(folder, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat held {};
    if (file.fd < 0 || ::fstat(file.fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1 ||
        !marked(file.fd) || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0 || record_locked(file.fd))
      continue;
    found.push_back({std::string(name), std::move(file), {held.st_dev, held.st_ino}});
  }
  ::closedir(listing);
  if (found.empty()) return;
  std::set<Identity> identities;
  for (const Found& f : found) identities.insert(f.identity);
  const std::set<Identity> busy = open_elsewhere(identities);
  for (const Found& f : found) {
    // Still the file that was locked, and open or mapped nowhere else.
    struct stat named {};
    if (busy.contains(f.identity) || ::fstatat(folder, f.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        Identity{named.st_dev, named.st_ino} != f.identity)
      continue;
    ::unlinkat(folder, f.name.c_str(), 0);
  }
}

void remove_made(const Made& made) {
  if (made.tree) {
    std::error_code ignored;
    std::filesystem::remove_all(made.name, ignored);
  } else {
    ::unlinkat(made.folder, made.name.c_str(), 0);
  }
}

// A new file in `folder` named `prefix`, 16 random hex digits and `suffix`,
// opened with `flags` and `mode`; the open's error (negated) when none can
// be made.
std::pair<std::string, int> create_unique(int folder, const std::string& prefix, std::string_view suffix, int flags,
                                          mode_t mode) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
    std::string name = fmt::format("{}{:016x}{}", prefix, random(), suffix);
    const int fd = ::openat(folder, name.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return {std::move(name), fd};
    error = errno;
  }
  return {std::string(), -error};
}

// A new file beside the target, opened 0666 (less the umask) and locked;
// the open's error when none can be made.
std::pair<std::string, int> create_temporary(int folder, const std::string& prefix) {
  // Made and locked at once: no sweep of this process finds it unlocked.
  const std::lock_guard making(writes().mutex);
  auto made = create_unique(folder, prefix, kTemporarySuffix, O_WRONLY, 0666);
  if (made.second >= 0) {
    // New and private: nothing else can hold it yet. Marked as this
    // helper's, for a sweep after a killed write.
    ::flock(made.second, LOCK_EX | LOCK_NB);
    mark(made.second);
  }
  return made;
}

// Renames the temporary file to `name` only while nothing is there (EEXIST
// otherwise). A file system that can't rename so gives the file its name
// by a second link, which fails alike, and then drops the temporary name.
void rename_to_free_name(int folder, const std::string& temporary, const std::string& name) {
  if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) fail(errno);
  if (::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) fail(errno);
  ::unlinkat(folder, temporary.c_str(), 0);
}

// The folder's entry for the renamed file on disk too. A file system that
// cannot flush a folder says so with EINVAL; a folder that cannot be opened
// for reading is left to the system.
void sync_folder(int folder) {
  Descriptor dir{::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return;
  if (::fsync(dir.fd) != 0 && errno != EINVAL) fail(errno);
}

// A copy of a file's old bytes, kept beside it while it is written in
// place: named as the file's temporary files are but for its ending, so no
// sweep ever takes it for a killed write's leftover. Should the process end
// half-way through the write, the copy is what holds the old text.
constexpr std::string_view kCopySuffix = ".old";

// A new file for the copy, opened to write and read back, readable by its
// owner alone (the old text may be private); the open's error when none can
// be made.
std::pair<std::string, int> create_copy(int folder, const std::string& prefix) {
  return create_unique(folder, prefix, kCopySuffix, O_RDWR, 0600);
}

void write_all_at(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
}

// Copies the bytes of `from`, start to end, over `to` from its start.
void copy_whole(int from, int to) {
  std::string buffer(kWriteBufferBytes, '\0');
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) return;
    write_all_at(to, std::string_view(buffer.data(), static_cast<size_t>(n)), at);
    at += n;
  }
}

// Writes `bytes` over the file `name` in place, the file `target` looked at
// (see InPlace). A copy of the old bytes is on disk before the first byte
// of the file changes, and goes once the new bytes are.
FileIdentity write_in_place(int folder, const std::string& name, const Target& target,
                            std::span<const uint8_t> bytes, const FileWriter& writer, const InPlace& in_place) {
  Descriptor file{::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    // Gone from the name, or a link put there since it was looked at.
    if (errno == ENOENT || errno == ELOOP) throw NotAsSeen();
    fail(errno);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) fail(errno);
  if (!S_ISREG(st.st_mode) || st.st_dev != target.old.st_dev || st.st_ino != target.old.st_ino ||
      !in_place.as_seen(file.fd, st))
    throw NotAsSeen();
  // A write asked to stop stops while nothing is made yet.
  eval::RunBudget::poll_here();

  auto [copy_name, copy_fd] = create_copy(folder, temporary_prefix(name));
  if (copy_fd < 0) no_temporary(true, -copy_fd);
  Descriptor copy{copy_fd};
  const auto drop_copy = [&, &copy_name = copy_name] { ::unlinkat(folder, copy_name.c_str(), 0); };
  try {
    copy_whole(file.fd, copy.fd);
    if (::fsync(copy.fd) != 0) fail(errno);
    sync_folder(folder);
  } catch (...) {
    drop_copy();
    throw;
  }

  const off_t old_size = st.st_size;
  const auto put = [&](std::span<const uint8_t> part, off_t offset) {
    if (::lseek(file.fd, offset, SEEK_SET) < 0) fail(errno);
    writer(file.fd, part);
  };
  try {
    // The bytes past the old end first: a disk with no room for them fails
    // before a byte of the old text has changed.
    const size_t over = std::min(bytes.size(), static_cast<size_t>(old_size));
    if (bytes.size() > over) put(bytes.subspan(over), static_cast<off_t>(over));
    put(bytes.first(over), 0);
    if (bytes.size() < static_cast<size_t>(old_size) && ::ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0)
      fail(errno);
    if (::fsync(file.fd) != 0) fail(errno);
  } catch (const std::exception& failure) {
    // The old bytes put back from the copy, the file as it was; should that
    // fail too, the copy stays, and the refusal says where.
    try {
      copy_whole(copy.fd, file.fd);
      if (::ftruncate(file.fd, old_size) != 0) fail(errno);
      if (::fsync(file.fd) != 0) fail(errno);
    } catch (const std::system_error&) {
      const auto* system = dynamic_cast<const std::system_error*>(&failure);
      throw ReplaceError(system ? system->code() : std::make_error_code(std::errc::io_error),
                         fmt::format("it was written only in part ({}) and its old text could not be put back, so "
                                     "the old text is kept in {}",
                                     failure.what(), copy_name));
    }
    drop_copy();
    throw;
  }
  drop_copy();
  if (NotedOutputs* noted = NotedOutputs::current()) {
    OutputDigest digest;
    digest.add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    noted->note_write(folder, name, digest.value());
  }
  return {st.st_dev, st.st_ino};
}

}  // namespace

fs::path link_target(fs::path path) {
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code error;
    const fs::path next = fs::read_symlink(path, error);
    if (error) throw std::system_error(error);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  fail(ELOOP);
}

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

std::optional<FilePlace> place_in(int folder, std::string name) {
  struct stat held {};
  if (::fstat(folder, &held) != 0) return std::nullopt;
  return FilePlace{held.st_dev, held.st_ino, std::move(name)};
}

// A write asked to stop stops here, a buffer at a time: what it made so
// far goes with the failure.
void FileSink::drain() {
  eval::RunBudget::poll_here();
  if (text_.empty()) return;
  digest(text_);
  (*writer_)(fd_, std::span(reinterpret_cast<const uint8_t*>(text_.data()), text_.size()));
  text_.clear();
}

void FileSink::write(std::span<const uint8_t> bytes) {
  if (writer_ == nullptr) {
    text_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return;
  }
  drain();
  if (bytes.empty()) return;
  digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  (*writer_)(fd_, bytes);
}

void write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
}

namespace {

// The write once its target is looked at: through a temporary file and a
// rename, or, where effects are withheld, noted only.
FileIdentity replace_looked_at(int folder, const std::string& name, const Target& target,
                               const std::function<void(FileSink&)>& produce, const FileWriter& writer, AtName at) {
  NotedOutputs* noted = NotedOutputs::current();
  if (WithheldEffects* withheld = WithheldEffects::current()) {
    // Refused alike, but nothing is made, renamed or removed: the bytes are
    // made into a sink that drops them, so what a write would refuse of
    // them is refused too, and what they hold is noted as the write notes it.
    withheld->note_write(folder, name);
    static const FileWriter dropped = [](int, std::span<const uint8_t>) {};
    FileSink sink(-1, dropped);
    if (noted) sink.note_content();
    produce(sink);
    sink.finish();
    if (noted) noted->note_write(folder, name, sink.content());
    return {};
  }

  const std::string prefix = temporary_prefix(name);
  remove_abandoned(folder, [&](std::string_view entry) { return is_temporary_of(entry, prefix); });
  auto [temporary, fd] = create_temporary(folder, prefix);
  if (fd < 0) no_temporary(target.exists, -fd);
  Descriptor file{fd};
  const InProgress in_progress(folder, temporary);
  FileIdentity written;
  try {
    struct stat made {};
    if (::fstat(file.fd, &made) != 0) fail(errno);
    written = {made.st_dev, made.st_ino};
    if (target.exists) {
      const struct stat& old = target.old;
      if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(file.fd, old.st_uid, old.st_gid) != 0)
        owner_not_kept(errno);
      if (::fchmod(file.fd, old.st_mode & 07777) != 0) fail(errno);
    }
    FileSink sink(file.fd, writer);
    if (noted) sink.note_content();
    produce(sink);
    sink.finish();
    if (::fsync(file.fd) != 0) fail(errno);
    // A write asked to stop meanwhile replaces nothing.
    eval::RunBudget::poll_here();
    // The replaced file carries no mark, which is dropped before the rename
    // (killed in between, the unmarked file stays, as any would). Renamed
    // while still locked, so that no other write takes it for a killed
    // one's in between.
    unmark(file.fd);
    if (at == AtName::Nothing) {
      rename_to_free_name(folder, temporary, name);
    } else if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      fail(errno);
    }
    if (noted) noted->note_write(folder, name, sink.content());
  } catch (...) {
    ::unlinkat(folder, temporary.c_str(), 0);
    throw;
  }
  if (::close(file.release()) != 0) fail(errno);
  sync_folder(folder);
  return written;
}

}  // namespace

FileIdentity replace_file_with_at(int folder, const std::string& name, const std::function<void(FileSink&)>& produce,
                                  const FileWriter& writer, AtName at) {
  return replace_looked_at(folder, name, look_at_target(folder, name, at, false), produce, writer, at);
}

void replace_file_with(const fs::path& path, const std::function<void(FileSink&)>& produce, const FileWriter& writer) {
  const fs::path target = link_target(path);
  Descriptor folder{::open(folder_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) fail(errno);
  replace_file_with_at(folder.fd, target.filename().string(), produce, writer);
}

void replace_file(const fs::path& path, std::span<const uint8_t> bytes, const FileWriter& writer) {
  replace_file_with(path, [&](FileSink& sink) { sink.write(bytes); }, writer);
}

FileIdentity replace_file_at(int folder, const std::string& name, std::span<const uint8_t> bytes,
                             const FileWriter& writer, AtName at, const InPlace* in_place) {
  const Target target = look_at_target(folder, name, at, in_place != nullptr);
  if (target.in_place && WithheldEffects::current() == nullptr)
    return write_in_place(folder, name, target, bytes, writer, *in_place);
  return replace_looked_at(folder, name, target, [&](FileSink& sink) { sink.write(bytes); }, writer, at);
}

void look_before_writing(int folder, const std::string& name, AtName at, bool in_place) {
  look_at_target(folder, name, at, in_place);
}

bool is_temporary_name(std::string_view name) {
  constexpr size_t kLeast = 1 + 1 + 1 + kRandomDigits + kTemporarySuffix.size();
  if (name.size() < kLeast || name.size() > kLeast - 1 + kTemporaryNamePrefixBytes) return false;
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  const size_t digits = name.size() - kTemporarySuffix.size() - kRandomDigits;
  return name[digits - 1] == '.' && hex_digits(name.substr(digits, kRandomDigits));
}

void remove_abandoned_temporaries(int folder) { remove_abandoned(folder, is_temporary_name); }

InProgress::InProgress(int folder, std::string name, bool tree) {
  Writes& all = writes();
  {
    const std::lock_guard hold(all.mutex);
    if (!all.abandoned) {
      const int own = folder == AT_FDCWD ? AT_FDCWD : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
      if (own != -1) {
        id_ = all.next++;
        all.made.emplace(id_, Made{own, std::move(name), tree});
        return;
      }
    }
  }
  // Too late, or with no handle to find it again by: it goes now, and the
  // write that made it fails.
  remove_made(Made{folder, std::move(name), tree});
}

InProgress::~InProgress() {
  if (id_ == 0) return;
  Writes& all = writes();
  const std::lock_guard hold(all.mutex);
  const auto it = all.made.find(id_);
  if (it == all.made.end()) return;
  if (it->second.folder != AT_FDCWD) ::close(it->second.folder);
  all.made.erase(it);
}

void abandon_writes_in_progress() {
  Writes& all = writes();
  const std::lock_guard hold(all.mutex);
  all.abandoned = true;
  for (const auto& [id, made] : all.made) remove_made(made);
}

}  // namespace zelk::file_bridge
