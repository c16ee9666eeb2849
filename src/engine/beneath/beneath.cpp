// Resolving paths beneath a held folder: the kernel's openat2 where it has
// one, else (and for what it refuses) a walk of one component at a time.
#include "engine/beneath/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define ZELK_HAS_OPENAT2 1
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <stdexcept>

#include "engine/beneath/limits.h"
#include "engine/beneath/noted_reads.h"

namespace zelk::beneath {

namespace {

namespace fs = std::filesystem;

// What read_piece has read on this thread.
constinit thread_local uint64_t bytes_read = 0;

std::error_code system_error(int error) { return {error, std::generic_category()}; }

class RefusalCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "beneath"; }
  std::string message(int value) const override {
    switch (static_cast<Refusal>(value)) {
      case Refusal::LeavesRoot: return "Leads out of the folder";
      case Refusal::NotRegular: return "Not a regular file";
      case Refusal::ChangedWhileOpened: return "Changed while it was opened";
    }
    return "Unknown refusal";
  }
};

// A component still to resolve, and the link whose target it is part of
// (the link's index in a trail, kNoStep for the path's own).
struct Pending {
  std::string name;
  size_t behind = kNoStep;
};

// The path's components, without empty ones and ".", each behind `behind`.
void split_into(std::string_view path, std::deque<Pending>& out, bool at_front, size_t behind) {
  std::vector<Pending> names;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back({std::string(name), behind});
    start = slash + 1;
  }
  if (at_front)
    out.insert(out.begin(), names.begin(), names.end());
  else
    out.insert(out.end(), names.begin(), names.end());
}

Fd duplicate(int fd) { return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// The hook of this thread's opens, if any (tests).
thread_local const BeforeOpen* before_open = nullptr;

// The regular file that `opener` (open flags -> descriptor) opens, looked at
// first through a handle that can neither read nor write it; `now` gets
// the opened descriptor's metadata. `path` is the name the open notes.
template <class Opener>
Fd regular(std::string_view path, const Opener& opener, std::error_code& error, struct stat& now) {
  const Fd probe = opener(O_PATH, error);
  if (error) return {};
  struct stat seen {};
  if (::fstat(probe.get(), &seen) != 0) {
    error = system_error(errno);
    return {};
  }
  if (S_ISDIR(seen.st_mode)) error = system_error(EISDIR);
  if (!S_ISDIR(seen.st_mode) && !S_ISREG(seen.st_mode)) error = Refusal::NotRegular;
  if (error) return {};
  if (before_open != nullptr && before_open->between) [[unlikely]]
    before_open->between(path);
  // Opened without waiting, in case it was swapped for a pipe meanwhile: a
  // different file than the one looked at is refused.
  Fd file = opener(O_RDONLY | O_NONBLOCK | O_NOCTTY, error);
  if (error) return {};
  if (::fstat(file.get(), &now) != 0) {
    error = system_error(errno);
    return {};
  }
  if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
    error = Refusal::ChangedWhileOpened;
    return {};
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

// The file `open` opens (error, the descriptor's metadata -> descriptor),
// by the name `path`: the read noted with the stamp of the descriptor
// opened, or as opening nothing.
template <class Open>
Fd noted(std::string_view path, std::error_code& error, const Open& open) {
  if (before_open != nullptr) [[unlikely]]
    before_open->before(path);
  struct stat opened {};
  Fd file = open(error, opened);
  note_read(path, file ? std::optional<FileStamp>(stamp_from(opened)) : std::nullopt);
  return file;
}

// The regular file at `relative` below the root, noted as `path`.
Fd regular_below(std::string_view path, const Root& root, std::string_view relative, std::error_code& error,
                 struct stat& opened) {
  return regular(path, [&](int flags, std::error_code& e) { return root.open(relative, flags, e); }, error, opened);
}

}  // namespace

BeforeOpen::BeforeOpen(std::function<void(std::string_view)> before, std::function<void(std::string_view)> between)
    : before(std::move(before)), between(std::move(between)) {
  before_open = this;
}

BeforeOpen::~BeforeOpen() { before_open = nullptr; }

const std::error_category& refusal_category() {
  static const RefusalCategory category;
  return category;
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

size_t read_piece(int fd, char* into, size_t most, std::error_code& error) {
  for (;;) {
    const ssize_t n = ::read(fd, into, most);
    if (n >= 0) {
      bytes_read += static_cast<uint64_t>(n);
      return static_cast<size_t>(n);
    }
    if (errno == EINTR) continue;
    error = system_error(errno);
    return 0;
  }
}

uint64_t bytes_read_here() { return bytes_read; }

uint64_t size_of(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

std::string read_to_end(int fd, std::error_code& error, size_t most, void (*between)()) {
  error.clear();
  std::string bytes;
  // Room for what the file holds now, so a large file is copied once: a
  // file that grows meanwhile grows the text as it comes.
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(size_of(fd), most)));
  char chunk[1 << 16];
  for (;;) {
    if (between) between();
    const size_t room = most - bytes.size();
    if (room == 0) return bytes;
    const size_t n = read_piece(fd, chunk, std::min(sizeof chunk, room), error);
    if (n == 0) return bytes;
    bytes.append(chunk, n);
  }
}

bool kernel_resolves_beneath() {
#ifdef ZELK_HAS_OPENAT2
  static const bool resolves = [] {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd < 0) return false;
    ::close(static_cast<int>(fd));
    return true;
  }();
  return resolves;
#else
  return false;
#endif
}

// One resolution below the root: the folders entered so far are held open,
// innermost last, and the components still to resolve wait in order. With
// a trail, every name looked up is noted there, with the folders' path.
class Root::Walk {
 public:
  Walk(const Root& root, std::string_view relative, Trail* trail = nullptr) : root_(root), trail_(trail) {
    split_into(relative, pending_, false, kNoStep);
  }

  Fd open(int flags, mode_t mode, std::error_code& error) {
    const bool follow_last = (flags & O_NOFOLLOW) == 0;
    for (Pending last;;) {
      if (!to_last(last, nullptr, error)) return {};
      const std::string& name = last.name;
      if (name.empty()) return opened(::openat(current(), ".", flags | O_CLOEXEC, mode), error);
      Fd fd = opened(::openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode), error);
      // A link shows as ELOOP, as ENOTDIR where a folder is asked for, or
      // as itself through a handle that only names it.
      bool link = false;
      if (fd && (flags & O_PATH) && follow_last) {
        struct stat st {};
        link = ::fstat(fd.get(), &st) == 0 && S_ISLNK(st.st_mode);
      }
      const bool maybe_link = error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory;
      if (!link && !(follow_last && maybe_link)) return fd;
      std::error_code link_error;
      if (!follow(last, link_error)) {
        if (link_error != std::errc::invalid_argument) error = link_error;  // EINVAL: not a link after all
        return {};
      }
      error.clear();
    }
  }

  Place locate(bool follow_last, std::vector<Place>* made, std::error_code& error) {
    for (Pending last;;) {
      if (!to_last(last, made, error)) return {};
      if (last.name.empty()) {
        error = system_error(EISDIR);
        return {};
      }
      if (trail_ != nullptr) {
        // Traced, the name is looked at before it is followed, and the
        // path's own last name is marked.
        if (last.behind == kNoStep) trail_->name = trail_->steps.size();
        struct stat st {};
        const bool there = ::fstatat(current(), last.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there || !S_ISLNK(st.st_mode)) {
          note(last, there ? &st : nullptr);
          return place_of(std::move(last.name), error);
        }
      }
      if (follow_last) {
        std::error_code link_error;
        if (follow(last, link_error)) continue;
        if (link_error != std::errc::invalid_argument && link_error != std::errc::no_such_file_or_directory) {
          error = link_error;
          return {};
        }
      }
      return place_of(std::move(last.name), error);
    }
  }

 private:
  int current() const { return held_.empty() ? root_.fd() : held_.back().get(); }

  Place place_of(std::string name, std::error_code& error) const {
    Place place{duplicate(current()), std::move(name)};
    if (!place.folder) error = system_error(errno);
    return place;
  }

  // Notes the name `at` in the current folder as `st` shows it (nothing
  // there when null).
  void note(const Pending& at, const struct stat* st, std::string link = {}) {
    Step& step = trail_->steps.emplace_back();
    step.path = folder_path_.empty() ? at.name : folder_path_ + "/" + at.name;
    step.behind = at.behind;
    step.link = std::move(link);
    if (st == nullptr) return;
    step.kind = S_ISLNK(st->st_mode) ? Step::Link : S_ISDIR(st->st_mode) ? Step::Folder : Step::File;
    step.regular = S_ISREG(st->st_mode);
    step.device = st->st_dev;
    step.inode = st->st_ino;
    if (step.kind == Step::Folder) return;
    step.changed = int64_t{st->st_ctim.tv_sec} * 1'000'000'000 + st->st_ctim.tv_nsec;
    step.size = st->st_size;
  }

  // Resolves every pending component but the last, which it leaves in
  // `last`: with an empty name when the path ends at the current folder.
  bool to_last(Pending& last, std::vector<Place>* made, std::error_code& error) {
    while (!pending_.empty()) {
      Pending next = std::move(pending_.front());
      pending_.pop_front();
      if (next.name == "..") {
        if (!climb(error)) return false;
      } else if (pending_.empty()) {
        last = std::move(next);
        return true;
      } else if (!enter(next, made, error)) {
        return false;
      }
    }
    last = {};
    return true;
  }

  static Fd opened(int fd, std::error_code& error) {
    if (fd < 0) error = system_error(errno);
    return Fd(fd);
  }

  // ".." steps back to the folder held before, never above the root.
  bool climb(std::error_code& error) {
    if (held_.empty()) {
      error = Refusal::LeavesRoot;
      return false;
    }
    held_.pop_back();
    if (trail_ != nullptr) {
      const size_t slash = folder_path_.rfind('/');
      folder_path_.resize(slash == std::string::npos ? 0 : slash);
    }
    return true;
  }

  // Steps into the folder `folder` of the current one, or queues the
  // target of a link of that name; with `made`, a missing folder is
  // created.
  bool enter(const Pending& folder, std::vector<Place>* made, std::error_code& error) {
    const char* name = folder.name.c_str();
    for (bool created = false;;) {
      const int fd = ::openat(current(), name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        held_.emplace_back(fd);
        if (trail_ != nullptr) {
          struct stat st {};
          note(folder, ::fstat(fd, &st) == 0 ? &st : nullptr);
          folder_path_ = trail_->steps.back().path;
        }
        return true;
      }
      const int failure = errno;
      if (failure == ENOTDIR) {
        std::error_code link_error;
        if (follow(folder, link_error)) return true;
        if (link_error != std::errc::invalid_argument) {
          error = link_error;
          return false;
        }
        // Not a link either: a file where a folder was to be.
        struct stat st {};
        if (trail_ != nullptr) note(folder, ::fstatat(current(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? &st : nullptr);
        error = system_error(ENOTDIR);
        return false;
      }
      if (failure == ENOENT && made != nullptr && !created) {
        created = true;
        if (::mkdirat(current(), name, 0777) == 0) {
          made->push_back({duplicate(current()), folder.name});
        } else if (errno != EEXIST) {
          error = system_error(errno);
          return false;
        }
        continue;
      }
      if (trail_ != nullptr) note(folder, nullptr);
      error = system_error(failure);
      return false;
    }
  }

  // Reads the link `link` in the current folder and queues its target: a
  // relative one from this folder, an absolute one only when it names a
  // place below the root's own path. EINVAL when it is no link.
  bool follow(const Pending& link, std::error_code& error) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(current(), link.name.c_str(), target.data(), target.size());
    if (n < 0) {
      error = system_error(errno);
      return false;
    }
    if (static_cast<size_t>(n) >= target.size()) {
      error = system_error(ENAMETOOLONG);
      return false;
    }
    target.resize(static_cast<size_t>(n));
    size_t behind = kNoStep;
    if (trail_ != nullptr) {
      struct stat st {};
      st.st_mode = S_IFLNK;
      note(link, &st, target);
      behind = trail_->steps.size() - 1;
    }
    if (++hops_ > kMaxLinkHops) {
      error = system_error(ELOOP);
      return false;
    }
    if (!target.starts_with('/')) {
      split_into(target, pending_, true, behind);
      return true;
    }
    std::deque<Pending> absolute;
    split_into(target, absolute, false, behind);
    for (const fs::path& part : root_.real_.relative_path()) {
      if (absolute.empty() || absolute.front().name != part.native()) {
        error = Refusal::LeavesRoot;
        return false;
      }
      absolute.pop_front();
    }
    held_.clear();
    folder_path_.clear();
    pending_.insert(pending_.begin(), absolute.begin(), absolute.end());
    return true;
  }

  const Root& root_;
  Trail* trail_;
  std::vector<Fd> held_;
  std::string folder_path_;  // the held folders' path below the root, when traced
  std::deque<Pending> pending_;
  int hops_ = 0;
};

Root Root::open(const fs::path& folder, std::error_code& error, Resolution resolution) {
  error.clear();
  Root root;
  root.resolution_ = resolution;
  root.fd_ = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.fd_) {
    error = system_error(errno);
    return root;
  }
  root.real_ = fs::canonical(folder, error);
  if (error) root.fd_ = Fd();
  return root;
}

Fd Root::open(std::string_view relative, int flags, std::error_code& error, mode_t mode) const {
  error.clear();
  if (relative.starts_with('/')) {
    error = Refusal::LeavesRoot;
    return {};
  }
#ifdef ZELK_HAS_OPENAT2
  if (resolution_ == Resolution::Best && kernel_resolves_beneath()) {
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, fd_.get(), path.c_str(), &how, sizeof how);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    // EXDEV: a step leads out, or is an absolute link, which may name a
    // place inside; EAGAIN: a rename raced the lookup. The walk decides.
    if (errno != EXDEV && errno != EAGAIN) {
      error = system_error(errno);
      return {};
    }
  }
#endif
  return Walk(*this, relative).open(flags, mode, error);
}

Fd Root::open_regular(std::string_view relative, std::error_code& error) const {
  const std::string path = (real_ / relative).native();
  return noted(path, error,
               [&](std::error_code& e, struct stat& opened) { return regular_below(path, *this, relative, e, opened); });
}

Place Root::locate(std::string_view relative, bool follow_last, std::error_code& error,
                   std::vector<Place>* made) const {
  error.clear();
  if (relative.starts_with('/')) {
    error = Refusal::LeavesRoot;
    return {};
  }
  return Walk(*this, relative).locate(follow_last, made, error);
}

Place Root::trace(std::string_view relative, Trail& trail, std::error_code& error) const {
  error.clear();
  if (relative.starts_with('/')) {
    error = Refusal::LeavesRoot;
    return {};
  }
  return Walk(*this, relative, &trail).locate(true, nullptr, error);
}

namespace {

// The confinement of this thread's plain-path opens, if any.
thread_local const Confined* confinement = nullptr;

}  // namespace

Confined::Confined(const Root& root, const fs::path& base) : root_(root), base_(base.native()) {
  if (confinement != nullptr) throw std::logic_error("file opens are already confined on this thread");
  while (base_.size() > 1 && base_.ends_with('/')) base_.pop_back();
  if (!base_.ends_with('/')) base_ += '/';
  confinement = this;
}

Confined::~Confined() { confinement = nullptr; }

Fd Confined::open_regular(const fs::path& path, std::error_code& error) const {
  error.clear();
  const std::string_view full = path.native();
  if (!full.starts_with(base_)) {
    error = Refusal::LeavesRoot;
    return {};
  }
  struct stat opened {};
  return regular_below(full, root_, full.substr(base_.size()), error, opened);
}

Fd open_regular(const fs::path& path, std::error_code& error) {
  error.clear();
  return noted(path.native(), error, [&](std::error_code& e, struct stat& opened) {
    if (confinement != nullptr) {
      Fd file = confinement->open_regular(path, e);
      if (file && ::fstat(file.get(), &opened) != 0) {
        e = system_error(errno);
        file = Fd();
      }
      return file;
    }
    return regular(
        path.native(),
        [&](int flags, std::error_code& failed) {
          Fd fd(::open(path.c_str(), flags | O_CLOEXEC));
          if (!fd) failed = system_error(errno);
          return fd;
        },
        e, opened);
  });
}

}  // namespace zelk::beneath
