// The project folder as the sidebar and the editor see it: the file list,
// reading and writing scripts below the root, the columns of a data file and
// the members of modules.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "files/functions/loading.h"
#include "files/inference/inference.h"
#include "engine/beneath/beneath.h"
#include "engine/evaluator/limits.h"
#include "engine/formatting/format.h"
#include "engine/lexer/char_classes.h"
#include "engine/namespaces/module_source.h"
#include "engine/namespaces/standard_modules.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/collection.h"
#include "engine/values/file_names.h"
#include "engine/values/unicode.h"
#include "engine/values/limits.h"
#include "engine/values/value.h"
#include "files/replace_file/replace_file.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace fs = std::filesystem;

namespace {

bool skipped_folder(std::string_view name) { return name == "dist" || name == "node_modules" || name == "target"; }

bool valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const values::unicode::Decoded d = values::unicode::decode(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

std::string_view trim(std::string_view text) { return values::unicode::trim_white_space(text); }

std::string os_text(int error) { return std::generic_category().message(error); }

std::string quoted(std::string_view text) { return values::debug_quoted(text); }

std::string outside(std::string_view path) { return fmt::format("{} is outside the workspace.", quoted(path)); }

std::string bytes_text(uint64_t bytes) { return values::format_with_commas(static_cast<int64_t>(bytes)); }

// What the editor opens, saves and creates is a script a run accepts: one
// larger is never written, as the editor could not open it again.
std::string script_limit() {
  return fmt::format("a script may have at most {} bytes, the most a run accepts", bytes_text(eval::kMaxScriptBytes));
}

void refuse_past_script_limit(std::string_view path, std::string_view contents, std::string_view undone) {
  if (contents.size() <= eval::kMaxScriptBytes) return;
  throw Rejection{fmt::format("{} was not {}: the text is {} bytes, and {}.", values::message_text(path), undone,
                              bytes_text(contents.size()), script_limit())};
}

// A message of the file layer, which names the file by the path it was
// handed (the absolute one, `full`), naming it by its path in the project.
std::string in_project(std::string text, const std::string& full, std::string_view path) {
  const std::string handed = values::message_text(full);
  const std::string shown = values::message_text(path);
  for (size_t at = text.find(handed); at != std::string::npos; at = text.find(handed, at + shown.size()))
    text.replace(at, handed.size(), shown);
  return text;
}

// The project folder held open for one command: every path below it is
// resolved beneath it, so a link that leads out, swapped in at any moment,
// is refused rather than followed.
beneath::Root held_root(const fs::path& root, std::string_view path) {
  std::error_code error;
  beneath::Root held = beneath::Root::open(root, error);
  if (error) throw Rejection{fmt::format("{}: {}", values::message_text(path), error.message())};
  return held;
}

// A path that leads out of the root is outside; any other failure is the
// path and the system's text.
[[noreturn]] void fail(std::string_view path, const std::error_code& error) {
  if (error == beneath::Refusal::LeavesRoot) throw Rejection{outside(path)};
  throw Rejection{fmt::format("{}: {}", values::message_text(path), error.message())};
}

// Whether the file at `place` holds exactly `text`: a file that is gone,
// is no plain file or can't be read holds nothing. Read no further than
// one byte past the text's length, so a file grown large is not read whole.
bool holds(const beneath::Place& place, std::string_view text) {
  const beneath::Fd file(::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<uint64_t>(st.st_size) != text.size()) return false;
  std::error_code error;
  const std::string now = beneath::read_to_end(file.get(), error, text.size() + 1);
  return !error && now == text;
}

using beneath::kNoStep;
using beneath::Step;

// Where a path leads now, as an open or a save looks at it: the way there
// (what the editor notes and a save compares) and where the way ends (the
// file's place, every link at and behind the name followed).
struct Way {
  Route route;
  beneath::Place end;
  std::error_code located;   // why the name can't be reached
  std::error_code followed;  // why the link at the name leads nowhere below the root
  // The name's step, when the way reached the name.
  const Step* name() const { return route.name == kNoStep ? nullptr : &route.steps[route.name]; }
  bool name_is_link() const { return name() != nullptr && name()->kind == Step::Link; }
};

Way look(const beneath::Root& root, std::string_view path) {
  Way way;
  struct stat st {};
  if (::fstat(root.fd(), &st) == 0) way.route.root = {st.st_dev, st.st_ino};
  beneath::Root::Trail trail;
  std::error_code error;
  way.end = root.trace(path, trail, error);
  way.route.steps = std::move(trail.steps);
  way.route.name = trail.name;
  if (error) (way.route.name == kNoStep ? way.located : way.followed) = error;
  return way;
}

// Makes the way's last step the file `st` describes (a file opened or made
// there).
void end_at(Route& route, const struct stat& st) {
  if (route.steps.empty()) return;
  Step& file = route.steps.back();
  file.kind = S_ISDIR(st.st_mode) ? Step::Folder : Step::File;
  file.regular = S_ISREG(st.st_mode);
  file.device = st.st_dev;
  file.inode = st.st_ino;
  file.changed = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  file.size = st.st_size;
}

// One past the last step behind the link at `link` (its target's names,
// and theirs behind any link among them), which come right after it.
size_t end_behind(const std::vector<Step>& steps, size_t link) {
  size_t i = link + 1;
  const auto behind_link = [&](size_t at) {
    for (size_t k = steps[at].behind; k != kNoStep; k = steps[k].behind)
      if (k == link) return true;
    return false;
  };
  while (i < steps.size() && behind_link(i)) ++i;
  return i;
}

// What the step at `at` leads to: itself, or for a link the last name
// behind it; none for a link with nothing behind it.
const Step* reached(const std::vector<Step>& steps, size_t at) {
  if (steps[at].kind != Step::Link) return &steps[at];
  const size_t end = end_behind(steps, at);
  return end > at + 1 ? &steps[end - 1] : nullptr;
}

bool same_object(const Step* a, const Step* b) {
  return a != nullptr && b != nullptr && a->kind == b->kind && (a->kind == Step::Folder || a->kind == Step::File) &&
         a->device == b->device && a->inode == b->inode;
}

// A step on the way is unchanged while it is the same folder, or the link
// with the same target.
bool same_step(const Step& a, const Step& b) {
  if (a.kind != b.kind) return false;
  return a.kind == Step::Link ? a.link == b.link : same_object(&a, &b);
}

// What became of a step of the way that was `was` and is `is`, as
// kWayChanged says it.
std::string step_change(const Step& was, const Step& is) {
  const std::string name = values::message_text(is.path);
  std::string_view became;
  if (is.kind == Step::Link)
    return fmt::format("{}{} is now a link to {}", kWayChanged, name, values::message_text(is.link));
  if (is.kind == Step::Missing) became = "was deleted";
  else if (was.kind == Step::Folder)
    became = is.kind == Step::File ? "is no longer a folder" : "was replaced by another folder";
  else
    became = is.kind == Step::Folder ? "is no longer a link but a folder" : "is no longer a link but a file";
  return fmt::format("{}{} {}", kWayChanged, name, became);
}

// The first step of the way the editor saw (`seen`) that is no longer what
// it was (`now`), as kWayChanged or kProjectMoved says it; nothing when
// every step up to the name, and behind the link the editor saw at the
// name up to the file, still is. A folder or a file reached another way
// that is still the same one is no change. What became of the name itself
// and of the file is the question's (`changed`); but the file behind the
// links now a link is a step changed: writing through it would write into
// a file the editor never read.
std::optional<std::string> way_change(const Route& seen, const Route& now) {
  if (now.root != seen.root) return std::string(kProjectMoved);
  const std::vector<Step>& was = seen.steps;
  const std::vector<Step>& is = now.steps;
  size_t s = 0;
  size_t n = 0;
  while (s < was.size() && n < is.size()) {
    const bool at_name = s == seen.name;
    if (at_name != (n == now.name)) return step_change(was[s], is[n]);
    if (at_name) {
      if (was[s].kind != Step::Link || !same_step(was[s], is[n])) return std::nullopt;
    } else if (s + 1 == was.size()) {
      if (is[n].kind != Step::Link || same_object(reached(was, s), reached(is, n))) return std::nullopt;
      return step_change(was[s], is[n]);
    } else if (!same_step(was[s], is[n])) {
      if (!same_object(reached(was, s), reached(is, n))) return step_change(was[s], is[n]);
      s = end_behind(was, s);
      n = end_behind(is, n);
      continue;
    }
    ++s;
    ++n;
  }
  if (s < was.size()) return step_change(was[s], Step{.path = was[s].path, .link = {}});
  return std::nullopt;
}

// When its status last changed, in nanoseconds, as a Step notes it.
int64_t change_time(const struct stat& st) { return int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec; }

// Whether a write on `way` goes through the link at the name to the file
// behind it: the link the editor saw there (the same target), or any link
// when the editor saw nothing of the name, or a link remade since that
// leads to the very file the editor saw (a relative target made absolute,
// the file moved and a link put at its name). A link that leads elsewhere
// is no way to the editor's file: the file would take its place.
bool link_followed(const std::optional<Route>& seen, const Way& way) {
  if (!way.name_is_link()) return false;
  if (!seen) return true;
  if (seen->name == kNoStep) return false;
  if (same_step(seen->steps[seen->name], *way.name())) return true;
  return !way.followed && same_object(&way.route.steps.back(), &seen->steps.back());
}

// Why the name no longer leads to the file the editor saw there (`seen`;
// with nothing seen, any regular file will do), or that file no longer
// holds `expected` when that is given: the rejection, said of the file
// behind the link when the write goes `through` the link the editor saw.
// Nothing when it still does. The way up to the file is the same (or
// nothing was seen).
std::optional<std::string> changed(const std::optional<Route>& seen, const Way& way, bool through,
                                   const std::optional<std::string>& expected) {
  const Step& name = *way.name();
  if (name.kind == Step::Link && !through) return fmt::format("{}{}", kLinkOnDisk, values::message_text(name.link));
  const Step& now = way.route.steps.back();
  const std::string behind =
      through && seen ? fmt::format("{}{}", kBehindLink, values::message_text(now.path)) : std::string();
  const auto rejection = [&](std::string_view kind) { return fmt::format("{}{}", kind, behind); };
  if (now.kind == Step::Missing) return rejection(kDeletedOnDisk);
  if (now.kind == Step::Folder) return rejection(kFolderOnDisk);
  if (!now.regular) return rejection(kReplacedOnDisk);
  // The file is judged by itself, whichever way the name reaches it.
  if (seen && !same_object(&now, &seen->steps.back())) return rejection(kReplacedOnDisk);
  if (expected && !holds(way.end, *expected)) return rejection(kChangedOnDisk);
  return std::nullopt;
}

// A folder one listing reads: where it was found and whether anything
// below it is listed.
struct Folder {
  std::string raw;    // its path below the root as the system names it: "" or ending in "/"
  std::string shown;  // the same path as text
  std::pair<dev_t, ino_t> identity;
  bool through_link = false;
  size_t parent = 0;  // the folder it was found in, by index; the root has none
  bool listed = false;
};

constexpr size_t kNoFolder = static_cast<size_t>(-1);

// Whether every file the listing read is still the file it read: each
// name looked up as the read opened it (a module by its path below the
// folder's own, a data file as the script or the sidebar named it).
template <class Listed>
bool unchanged(const KeptListing<Listed>& kept) {
  return beneath::still_read(kept.read);
}

// What the listing listed, or the Rejection of its failure.
template <class Listed>
Listed listed(const KeptListing<Listed>& kept) {
  if (const auto* failure = std::get_if<std::string>(&kept.outcome)) throw Rejection{*failure};
  return std::get<Listed>(kept.outcome);
}

// The budget a listing runs under: a check's (one pass of it).
eval::RunBudget::Limits listing_budget() {
  return {.steps = eval::kCheckSteps, .bytes = eval::kCheckBytes, .time = eval::kCheckTime,
          .give_backs = eval::kCheckGiveBacks};
}

// A listing made by `list` (giving what it listed, or the text it failed
// with) under a check's budget, with every file it read meanwhile. One that
// fails past its budget says what was too costly (`costly`, up to its
// verb) "was stopped after …", any other its failure's headline. A stop
// asked (a newer request of the command) cuts it short instead, whatever
// it found: nothing of it is kept, and kReplaced is thrown.
template <class Listed, class List>
KeptListing<Listed> listing_of(const List& list, std::string_view costly) {
  KeptListing<Listed> listing;
  const beneath::NotedReads reads;
  {
    eval::RunBudget budget(listing_budget());
    try {
      listing.outcome = list();
    } catch (const values::ExpressionError& e) {
      if (budget.stopped())
        listing.outcome = fmt::format("{} was stopped after {}.", costly, budget.stopped_after());
      else
        listing.outcome = e.headline();
    }
  }
  if (eval::StopSignal::asked_here()) throw Rejection{std::string(kReplaced)};
  listing.read = reads.reads();
  return listing;
}

// A data file's columns as inferred, a large delimited or JSON-lines file's
// from its first part.
std::vector<ColumnInfo> inferred_columns(const std::string& full) {
  std::vector<ColumnInfo> out;
  for (csv_inference::ColumnReport& r : csv_inference::infer_file_start(full, std::nullopt, {}).reports)
    out.push_back({std::move(r.name), std::move(r.type), std::move(r.confidence), std::move(r.reason)});
  return out;
}

// A table-workbench file's columns (the page opens a .json file with open,
// never loads it): its table's, named and typed as the grid shows them once
// it is opened, read as a check reads it and shared with the checks'
// learned answers.
std::vector<ColumnInfo> table_file_columns(const std::string& full) {
  const eval::CheckAhead ahead;
  const values::Type table = file_bridge::checked_table_type(full);
  std::vector<ColumnInfo> out;
  if (table.fields())
    for (const values::TypeParam& field : *table.fields())
      out.push_back({field.label.value_or(""), field.type.to_string(), {}, {}});
  return out;
}

// One listing, read a depth at a time: every folder is read once, from the
// nearest depth any route reaches it (a folder itself before a link to it
// at the same depth, and of two links the one whose path sorts first), so
// that links which reach one folder many ways never multiply the work, and
// a folder met deep down through a link is still listed whole where it is.
class Listing {
 public:
  // `sweep`: each folder read is also cleared of the temporary files that
  // writes killed half-way left in it.
  explicit Listing(const beneath::Root& root, bool sweep = false) : root_(root), sweep_(sweep) {}

  std::vector<FileEntry> run() {
    std::error_code error;
    beneath::Fd top = root_.open("", O_RDONLY | O_DIRECTORY, error);
    struct stat st {};
    if (error || ::fstat(top.get(), &st) != 0) return {};
    folders_.push_back({"", "", {st.st_dev, st.st_ino}, false, kNoFolder, false});
    known_.insert(folders_.back().identity);
    size_t begin = 0;
    for (unsigned depth = 0; begin < folders_.size() && !files_full_; ++depth) {
      const size_t end = folders_.size();
      next_.clear();
      found_.clear();
      for (size_t i = begin; i < end && !files_full_; ++i) read(i, depth, i == 0 ? std::move(top) : beneath::Fd{});
      // The next depth in path order, each of its folders known from now on.
      std::sort(next_.begin(), next_.end(), [](const Folder& a, const Folder& b) { return a.raw < b.raw; });
      for (Folder& f : next_) {
        known_.insert(f.identity);
        folders_.push_back(std::move(f));
      }
      begin = end;
    }
    for (size_t i = 1; i < folders_.size(); ++i) {
      if (!folders_[i].listed) continue;
      std::string path = folders_[i].shown;
      path.pop_back();
      files_.push_back({std::move(path), "dir"});
    }
    std::stable_sort(files_.begin(), files_.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
    if (cut_to_bytes()) {
      files_.push_back({fmt::format("Only the first {} files found are listed.", files_.size()), "note"});
    } else if (files_full_) {
      files_.push_back({fmt::format("Only the first {} files found are listed.", kListedFiles), "note"});
    }
    if (folders_full_)
      files_.push_back({fmt::format("Only the first {} folders found are searched for files.", kSearchedFolders), "note"});
    return std::move(files_);
  }

 private:
  // Keeps the first entries whose records, with the closing notes, come to
  // at most kListedFileBytes as JSON; true when some are left out.
  bool cut_to_bytes() {
    // Room for the brackets and both notes, each at its longest.
    size_t bytes = 2 + 2 * 160;
    for (size_t kept = 0; kept < files_.size(); ++kept) {
      bytes += answer_bytes(to_json(files_[kept]), SIZE_MAX) + 1;
      if (bytes > kListedFileBytes) {
        files_.resize(kept);
        return true;
      }
    }
    return false;
  }

  // Lists the files of folder `index` and notes its sub-folders for the
  // next depth. The root comes held open; any other folder is opened again
  // beneath the root, and only when it is still the folder found.
  void read(size_t index, unsigned depth, beneath::Fd folder) {
    const Folder& here = folders_[index];
    if (!folder) {
      std::error_code error;
      folder = root_.open(std::string_view(here.raw).substr(0, here.raw.size() - 1), O_RDONLY | O_DIRECTORY, error);
      struct stat st {};
      if (error || ::fstat(folder.get(), &st) != 0 || std::pair{st.st_dev, st.st_ino} != here.identity) return;
    }
    DIR* entries = ::fdopendir(folder.get());
    if (entries == nullptr) return;
    folder.release();
    const int at = ::dirfd(entries);
    while (const dirent* entry = ::readdir(entries)) {
      const std::string_view name = entry->d_name;
      if (name.starts_with('.')) continue;
      // Every entry looked at counts, listed or not, but a folder found to
      // be read, which counts among the folders.
      if (looked_ == kListedFiles) {
        files_full_ = true;
        break;
      }
      ++looked_;
      struct stat st {};
      if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const std::string raw = here.raw + std::string(name);
      // A link counts as where it leads, and only while that is below the
      // root: one that leads out is neither listed nor entered.
      const bool link = S_ISLNK(st.st_mode);
      if (link) {
        std::error_code error;
        const beneath::Fd target = root_.open(raw, O_PATH, error);
        if (error || ::fstat(target.get(), &st) != 0) continue;
      }
      const std::string path = here.shown + values::shown_file_name(name);
      if (S_ISDIR(st.st_mode)) {
        if (depth < kWalkDepth && !skipped_folder(name) &&
            found({raw + "/", path + "/", {st.st_dev, st.st_ino}, link, index, false}))
          --looked_;  // counted among the folders instead
        continue;
      }
      // Pipes, sockets and devices are never listed: opening one would wait.
      if (!S_ISREG(st.st_mode)) continue;
      const size_t dot = name.rfind('.');
      if (dot == std::string_view::npos) continue;
      const std::string_view extension = name.substr(dot + 1);
      if (extension != "zelk" && extension != "json" && extension != "csv") continue;
      files_.push_back({path, std::string(extension)});
      for (size_t i = index; i != kNoFolder && !folders_[i].listed; i = folders_[i].parent) folders_[i].listed = true;
    }
    if (sweep_) file_bridge::remove_abandoned_temporaries(at);
    ::closedir(entries);
  }

  // A sub-folder for the next depth, unless a nearer route already reached
  // it; of two routes at one depth the preferred one is kept. False when it
  // adds no folder to read.
  bool found(Folder folder) {
    if (known_.contains(folder.identity)) return false;
    if (const auto seen = found_.find(folder.identity); seen != found_.end()) {
      Folder& other = next_[seen->second];
      if (std::tie(folder.through_link, folder.raw) < std::tie(other.through_link, other.raw)) other = std::move(folder);
      return false;
    }
    if (folders_.size() - 1 + next_.size() == kSearchedFolders) {
      folders_full_ = true;
      return false;
    }
    found_.emplace(folder.identity, next_.size());
    next_.push_back(std::move(folder));
    return true;
  }

  const beneath::Root& root_;
  const bool sweep_;
  std::vector<Folder> folders_;                  // the root, then each depth's folders in turn
  std::set<std::pair<dev_t, ino_t>> known_;      // the folders of the depths fixed so far
  std::vector<Folder> next_;                     // the next depth's folders as found
  std::map<std::pair<dev_t, ino_t>, size_t> found_;  // their indexes in next_
  std::vector<FileEntry> files_;
  size_t looked_ = 0;  // entries looked at that count toward kListedFiles
  bool files_full_ = false;
  bool folders_full_ = false;
};

}  // namespace

std::vector<FileEntry> Workspace::files() {
  std::error_code error;
  const beneath::Root held = beneath::Root::open(root, error);
  listed_files = error ? std::vector<FileEntry>{} : Listing(held).run();
  return *listed_files;
}

void ProjectFolder::remove_abandoned_temporaries() const {
  std::error_code error;
  const beneath::Root held = beneath::Root::open(root_, error);
  if (!error) Listing(held, true).run();
}

std::string ProjectFolder::named(std::string_view path) const {
  if (trim(path).empty()) throw Rejection{"A file name is required."};
  if (values::holds_nul(path))
    throw Rejection{fmt::format("{} isn't a file name: it holds a NUL character, which no file name can hold.",
                                quoted(path))};
  std::string name = values::file_name_bytes(path);
  const fs::path p{name};
  bool escapes = p.is_absolute() || p.has_root_directory();
  for (const fs::path& part : p)
    if (part == "..") escapes = true;
  if (escapes) throw Rejection{outside(path)};
  return name;
}

void SeenFiles::note(const std::string& path, Route seen) {
  const std::lock_guard hold(mutex_);
  entries_[path] = {std::move(seen), std::nullopt};
}

std::optional<Route> SeenFiles::find(const std::string& path) const {
  const std::lock_guard hold(mutex_);
  const auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return it->second.seen;
}

void SeenFiles::asked(const std::string& path, std::string rejection, Route found) {
  const std::lock_guard hold(mutex_);
  entries_[path].asked = {std::move(rejection), std::move(found)};
}

bool SeenFiles::answers(const std::string& path, std::string_view rejection, const Route& now) const {
  const std::lock_guard hold(mutex_);
  const auto it = entries_.find(path);
  if (it == entries_.end() || !it->second.asked) return false;
  return it->second.asked->first == rejection && it->second.asked->second == now;
}

std::string ProjectFolder::read_file(std::string_view path) const {
  const std::string name = named(path);
  std::error_code error;
  const beneath::Root root = held_root(root_, path);
  // The way to the name, looked at before the file is opened through it: a
  // folder or a link swapped in between makes the next save ask, never
  // write through it.
  Way way = look(root, name);
  const beneath::Fd file = root.open_regular(name, error);
  if (error) fail(path, error);
  // The editor opens scripts, and no larger one than a run accepts: a file
  // past that is refused before it is read (one byte more tells it, should
  // the file grow after its size was read).
  struct stat st {};
  const uint64_t size = ::fstat(file.get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  std::string text;
  if (size <= eval::kMaxScriptBytes) text = beneath::read_to_end(file.get(), error, eval::kMaxScriptBytes + 1);
  if (error) fail(path, error);
  if (size > eval::kMaxScriptBytes || text.size() > eval::kMaxScriptBytes)
    throw Rejection{fmt::format("{} is {} bytes; {}.", values::message_text(path),
                                bytes_text(std::max<uint64_t>(size, text.size())), script_limit())};
  if (!valid_utf8(text))
    throw Rejection{fmt::format("{}: stream did not contain valid UTF-8", values::message_text(path))};
  if (!way.located && !way.followed) end_at(way.route, st);
  seen_->note(std::string(path), std::move(way.route));
  return text;
}

void ProjectFolder::write_file(std::string_view path, std::string_view contents,
                               const std::optional<std::string>& expected,
                               const std::optional<std::string>& answered) const {
  refuse_past_script_limit(path, contents, "saved");
  const std::string name = named(path);
  const std::string key(path);
  const std::optional<Route> seen = seen_->find(key);
  std::error_code opened;
  const beneath::Root root = beneath::Root::open(root_, opened);
  if (opened) {
    // The project folder gone from its name (moved away, or a file put
    // there) is said as when another folder stands there.
    if (seen && (opened == std::errc::no_such_file_or_directory || opened == std::errc::not_a_directory))
      throw Rejection{std::string(kProjectMoved)};
    throw Rejection{fmt::format("{}: {}", values::message_text(path), opened.message())};
  }
  const bool asking = expected || answered;
  // A refusal the page asks about is noted with where the name led then:
  // the user's answer holds for that alone.
  const auto refuse = [&](std::string rejection, const Route& now) {
    if (asking) seen_->asked(key, rejection, now);
    throw Rejection{std::move(rejection)};
  };
  // Where the write on `way` goes: the file the name leads to (through the
  // link at the name when `through`), or the name itself when a link put
  // there is to be replaced by the file; and what it may find there:
  // nothing when nothing is at the name or behind the link (a file is then
  // made only while that holds).
  struct Aim {
    beneath::Place place;
    file_bridge::AtName at;
  };
  const auto aim = [&](const Way& way, bool through) {
    const bool link = way.name_is_link();
    if (link && !through) {
      std::error_code error;
      beneath::Place at_name = root.locate(name, false, error);
      if (error) fail(path, error);
      return Aim{std::move(at_name), file_bridge::AtName::FileOrLink};
    }
    beneath::Fd folder(::fcntl(way.end.folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!folder) fail(path, std::error_code(errno, std::generic_category()));
    const bool free = way.route.steps.back().kind == Step::Missing;
    return Aim{{std::move(folder), way.end.name}, free ? file_bridge::AtName::Nothing : file_bridge::AtName::FileOrLink};
  };
  // Refuses the write on `way` or says whether it goes through the link at
  // the name. `answer_holds`: the user said to write over what is there. A
  // question whose answer could not write is never asked: what would
  // refuse the write is said instead. (A folder at the name is only said.)
  const auto check = [&](const Way& way, bool answer_holds) {
    if (seen)
      if (std::optional<std::string> change = way_change(*seen, way.route)) refuse(std::move(*change), way.route);
    if (way.located) fail(path, way.located);
    const bool through = link_followed(seen, way);
    if (through && way.followed) fail(path, way.followed);
    if (asking && !answer_holds)
      if (std::optional<std::string> rejection = changed(seen, way, through, expected)) {
        if (!rejection->starts_with(kFolderOnDisk)) {
          const Aim target = aim(way, through);
          try {
            file_bridge::look_before_writing(target.place.folder.get(), target.place.name, target.at, true);
          } catch (const std::system_error& e) {
            throw Rejection{fmt::format("{}: {}", values::message_text(path), e.what())};
          }
        }
        refuse(std::move(*rejection), way.route);
      }
    return through;
  };
  const Way way = look(root, name);
  const bool answer_holds = answered && seen_->answers(key, *answered, way.route);
  const bool through = check(way, answer_holds);
  const bool link = way.name_is_link();
  const Aim target = aim(way, through);
  const bool exclusive = target.at == file_bridge::AtName::Nothing;
  // A file with other hard links is written in place, which keeps every
  // name of it, but only once the file as opened for the write is made
  // sure to hold what the editor read or last wrote there (`expected`), or,
  // answering a question, to be as it was when the question was asked: its
  // change time and size then (any write to it changes the time).
  const Step& file = way.route.steps.back();
  const file_bridge::InPlace in_place{[&](int fd, const struct stat& st) {
    if (answer_holds) return st.st_size == file.size && change_time(st) == file.changed;
    if (!expected || static_cast<uint64_t>(st.st_size) != expected->size()) return false;
    std::error_code error;
    const std::string now = beneath::read_to_end(fd, error, expected->size() + 1);
    return !error && now == *expected;
  }};
  // Through a temporary file and a rename: a failed save never truncates
  // the script it was meant to replace.
  try {
    const file_bridge::FileIdentity made = file_bridge::replace_file_at(
        target.place.folder.get(), target.place.name,
        {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()}, file_bridge::write_all, target.at,
        asking ? &in_place : nullptr);
    // The name now leads to the file made: the link replaced by it, or
    // through the link to it.
    Route now = way.route;
    if (link && !through) now.steps.resize(now.name + 1);
    Step& written = now.steps.back();
    written.kind = Step::File;
    written.link.clear();
    written.regular = true;
    written.device = made.device;
    written.inode = made.inode;
    seen_->note(key, std::move(now));
  } catch (const file_bridge::NotAsSeen&) {
    // Changed between the look and the write: asked about as any change.
    const Way again = look(root, name);
    check(again, false);
    refuse(std::string(kChangedOnDisk), again.route);
  } catch (const std::system_error& e) {
    // A file put at the free name meanwhile is asked about as any change.
    if (exclusive && asking && e.code() == std::errc::file_exists) check(look(root, name), false);
    throw Rejection{fmt::format("{}: {}", values::message_text(path), e.what())};
  }
}

std::string ProjectFolder::create_file(std::string_view path, std::string_view contents) const {
  std::string name(trim(path));
  std::string_view stem = name;
  while (stem.ends_with(".zelk")) stem = trim(stem.substr(0, stem.size() - 5));
  if (stem.empty()) throw Rejection{"A file name is required."};
  if (!name.ends_with(".zelk")) name += ".zelk";
  refuse_past_script_limit(name, contents, "created");
  const std::string bytes = named(name);
  // What this create made, removed again when it fails: a failed create
  // leaves nothing that the next try would find.
  std::vector<beneath::Place> made;
  const auto undo = [&] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::unlinkat(it->folder.get(), it->name.c_str(), AT_REMOVEDIR);
  };
  std::error_code error;
  const beneath::Root root = held_root(root_, name);
  const beneath::Place place = root.locate(bytes, false, error, &made);
  if (error) {
    undo();
    fail(name, error);
  }
  // Exclusive and not through a link: a file, or a link even to nowhere,
  // appearing at the name is never written through.
  const int fd =
      ::openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int failure = errno;
    undo();
    if (failure == EEXIST) throw Rejection{fmt::format("{} already exists.", values::message_text(name))};
    throw Rejection{fmt::format("{}: {}", values::message_text(name), os_text(failure))};
  }
  beneath::Fd file(fd);
  int failure = 0;
  struct stat created {};
  try {
    file_bridge::write_all(file.get(), {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()});
    if (::fstat(file.get(), &created) != 0) failure = errno;
  } catch (const std::system_error& e) {
    failure = e.code().value();
  }
  if (failure == 0 && ::close(file.release()) != 0) failure = errno;
  if (failure != 0) {
    ::unlinkat(place.folder.get(), place.name.c_str(), 0);
    undo();
    throw Rejection{fmt::format("{}: {}", values::message_text(name), os_text(failure))};
  }
  Route route = look(root, bytes).route;
  end_at(route, created);
  seen_->note(name, std::move(route));
  return name;
}

// A text of a listing as the page is given it: cut as messages cut it when
// it is longer than they quote.
void cut(std::string& text) {
  if (text.size() > values::kQuotedTextBytes) text = values::message_text(text);
}

// The columns a "columns" answer gives: the first of them, up to
// kListedColumns, their texts cut, then a note counting the rest; the
// answer, the list as JSON whole (records, keys, brackets, the note), is
// at most kListedColumnBytes.
std::vector<ColumnInfo> shown(std::vector<ColumnInfo> all) {
  for (size_t i = 0; i < all.size() && i <= kListedColumns; ++i) {
    ColumnInfo& column = all[i];
    cut(column.name);
    cut(column.type);
    if (column.confidence) cut(*column.confidence);
    if (column.reason) cut(*column.reason);
  }
  keep_within(
      all, kListedColumnBytes, [](const ColumnInfo& column) { return answer_bytes(to_json(column), SIZE_MAX); },
      [](size_t rest) { return ColumnInfo{note_of_rest(rest, "column"), "note", {}, {}}; }, kListedColumns);
  return all;
}

std::vector<ColumnInfo> Workspace::columns(std::string_view path) {
  const std::string file = folder().named(path);
  if (path.ends_with(".zelk")) {
    std::vector<ColumnInfo> out;
    for (std::string& member : members(eval::module_of_file(path)))
      out.push_back({std::move(member), "member", {}, {}});
    return shown(std::move(out));
  }
  // Read beneath the project folder like the other file commands: a path
  // that leads out, through a link too, is outside, and every file the
  // readers open by name meanwhile is opened beneath the root held here, so
  // a link swapped in while they read is refused as well.
  const std::string full = (root / file).string();
  const beneath::Root held = held_root(root, path);
  const std::string name(path);
  {
    std::error_code error;
    const beneath::Fd opened = held.open(file, O_PATH, error);
    if (error == beneath::Refusal::LeavesRoot) throw Rejection{outside(path)};
  }
  {
    auto kept = column_listings.borrow();
    if (const auto* listing = kept->find(name); listing && unchanged(*listing)) return shown(listed(*listing));
  }
  const beneath::Confined confined(held, root);
  const auto listing = listing_of<std::vector<ColumnInfo>>(
      [&]() -> std::variant<std::vector<ColumnInfo>, std::string> {
        try {
          return path.ends_with(".json") ? table_file_columns(full) : inferred_columns(full);
        } catch (const csv_inference::InferenceError& e) {
          return in_project(e.text, full, path);
        } catch (const file_bridge::FileError& e) {
          return in_project(e.text, full, path);
        }
      },
      fmt::format("The columns of {} are too costly to read before a run: reading them", quoted(path)));
  column_listings.borrow()->keep(name, listing);
  return shown(listed(listing));
}

std::vector<std::string> Workspace::members(std::string_view module) {
  const std::string name(module);
  {
    auto kept = module_members.borrow();
    if (const auto* listing = kept->find(name); listing && unchanged(*listing)) return listed(*listing);
  }
  const eval::Calculator session = calculator();
  // Declared as the check of a script importing it declares it.
  const eval::CheckAhead ahead;
  const auto listing = listing_of<std::vector<std::string>>(
      [&] { return session.module_members(module); },
      fmt::format("Module {} is too costly to list before a run: the listing", quoted(module)));
  module_members.borrow()->keep(name, listing);
  return listed(listing);
}

std::vector<ModuleInfo> Workspace::modules() {
  std::vector<ModuleInfo> out;
  for (std::string_view name : eval::kStandardModuleNames) {
    ModuleInfo info{std::string(name), true, {}};
    try {
      info.members = members(name);
    } catch (const Rejection&) {
    }
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace zelk::workspace
