// The desktop state of one open project folder: the history of runs, the
// result tables and filtered views held by id, what the last successful run
// bound, the last file list, and two caches filled while the workspace is
// otherwise only read.
// Nothing of it is written to disk.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/beneath/beneath.h"
#include "engine/beneath/noted_reads.h"
#include "engine/session/calculator.h"
#include "files/replace_file/noted_outputs.h"
#include "workspace/complete/complete.h"
#include "workspace/edit/filter.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/records.h"

namespace zelk::workspace {

inline constexpr std::string_view kVersion = "0.1.1";

// A failure that rejects the page's call with one text.
struct Rejection {
  std::string text;
};

// A value guarded by a run-time borrow flag: a second, overlapping borrow
// inside one command is a programming error, reported as such.
template <class T>
class BorrowCell {
 public:
  class Guard {
   public:
    explicit Guard(BorrowCell& cell) : cell_(&cell) {
      if (cell.borrowed_) throw std::logic_error("a workspace cache is already in use");
      cell.borrowed_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { cell_->borrowed_ = false; }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    BorrowCell* cell_;
  };
  Guard borrow() { return Guard(*this); }

 private:
  T value_{};
  bool borrowed_ = false;
};

// A listing kept until a file it read changes: what it listed, or the text
// it failed with, and each file it read (module files and data files) with
// the stamp of the file it read there (none for a file it found missing).
template <class Listed>
struct KeptListing {
  std::variant<Listed, std::string> outcome;
  std::vector<beneath::NotedRead> read;
};

// The bytes a kept listing holds: its texts and the records that hold them.
inline std::size_t held_bytes(const std::string& text) { return sizeof text + text.size(); }
inline std::size_t held_bytes(const ColumnInfo& column) {
  return sizeof column + column.name.size() + column.type.size() + (column.confidence ? column.confidence->size() : 0) +
         (column.reason ? column.reason->size() : 0);
}
template <class Item>
std::size_t held_bytes(const std::vector<Item>& items) {
  std::size_t bytes = sizeof items;
  for (const Item& item : items) bytes += held_bytes(item);
  return bytes;
}
template <class Listed>
std::size_t held_bytes(const KeptListing<Listed>& listing) {
  std::size_t bytes = std::visit([](const auto& outcome) { return held_bytes(outcome); }, listing.outcome);
  for (const beneath::NotedRead& read : listing.read) bytes += sizeof read + read.path.size();
  return bytes;
}

// Listings by name, at most kKeptListings of them holding at most
// kKeptListingBytes together: the ones kept longest make room for a new
// one, and one larger than that alone is not kept (it is listed again
// when asked).
template <class Listed>
class KeptListings {
 public:
  const KeptListing<Listed>* find(const std::string& name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second.listing;
  }
  void keep(const std::string& name, KeptListing<Listed> listing) {
    if (const auto it = entries_.find(name); it != entries_.end()) drop(it);
    const std::size_t bytes = name.size() + held_bytes(listing);
    if (bytes > kKeptListingBytes) return;
    while (!entries_.empty() && (entries_.size() >= kKeptListings || bytes_ + bytes > kKeptListingBytes))
      drop(std::min_element(entries_.begin(), entries_.end(),
                            [](const auto& a, const auto& b) { return a.second.order < b.second.order; }));
    entries_.emplace(name, Kept{kept_++, bytes, std::move(listing)});
    bytes_ += bytes;
  }
  // What the kept listings hold together.
  std::size_t bytes() const { return bytes_; }

 private:
  struct Kept {
    uint64_t order = 0;
    std::size_t bytes = 0;
    KeptListing<Listed> listing;
  };
  using Entries = std::map<std::string, Kept>;
  void drop(typename Entries::iterator it) {
    bytes_ -= it->second.bytes;
    entries_.erase(it);
  }
  Entries entries_;
  uint64_t kept_ = 0;
  std::size_t bytes_ = 0;
};

// The page's commands whose answer matters only until the next of the same
// command: the editor's check and completion, the sidebar's listings. The
// desktop stops such a command still running when a newer one of it comes;
// one stopped so is answered with the rejection kReplaced, which the page
// ignores, and keeps nothing of what it found.
bool replaceable(std::string_view command);
inline constexpr std::string_view kReplaced = "replaced by a newer request";

// The way a path leads to its file as a save finds it: the project folder
// itself (by device and inode), then every name looked up below it in
// order: each folder, each link with the names of its target right after
// it (links followed while they stay below the root), ending at the file
// (or at the name where the way stopped). The project folder is the first
// step of every way, so a folder put at its place is told apart too.
struct Route {
  std::pair<dev_t, ino_t> root{};
  std::vector<beneath::Step> steps;
  size_t name = beneath::kNoStep;  // the path's own last name among the steps, once reached
  bool operator==(const Route&) const = default;
};

// What the editor last saw at each name it opened, saved or created (by
// the path it gave): the whole way the name led to the file (a Route). A
// save checks that the name still leads there. And the last question a
// save of the name was refused with (its rejection) with what the name led
// to then: the user's answer to it holds for that alone. Shared by every
// ProjectFolder of one workspace, and used beside running commands, so it
// has a lock of its own.
class SeenFiles {
 public:
  // Forgets any question asked of the name.
  void note(const std::string& path, Route seen);
  std::optional<Route> find(const std::string& path) const;
  void asked(const std::string& path, std::string rejection, Route found);
  // Whether `rejection` is the last question asked of the name and the
  // name still leads where it led then.
  bool answers(const std::string& path, std::string_view rejection, const Route& now) const;

 private:
  struct Entry {
    std::optional<Route> seen;
    std::optional<std::pair<std::string, Route>> asked;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

// The project folder's files as the editor opens, saves and creates them.
// Nothing here reads or changes a workspace's state, only the files below
// its root (and what the editor saw of them): the shell answers these
// beside a command that holds the workspace (a run), never behind it.
class ProjectFolder {
 public:
  explicit ProjectFolder(std::filesystem::path root,
                         std::shared_ptr<SeenFiles> seen = std::make_shared<SeenFiles>())
      : root_(std::move(root)), seen_(std::move(seen)) {}

  // The bytes of the file name a path names below the root: relative,
  // without "..", and holding no NUL (which would cut it), else a
  // Rejection. A name listed as shown_file_name spells it (one that is not
  // UTF-8) turns back into the name it was listed for. Every file command
  // turns its path into a name here and works on that name alone; the file
  // operations then resolve it beneath the root, where a link that leads
  // out makes it outside too.
  std::string named(std::string_view path) const;
  // The root joined with named(path).
  std::filesystem::path inside(std::string_view path) const { return root_ / named(path); }
  // A script the editor opens: one larger than a run accepts is refused
  // unread.
  std::string read_file(std::string_view path) const;
  // Replaces the file whole. Never into a file the editor never read: when
  // any step of the way the editor saw is no longer what it was (the
  // project folder, a folder by device and inode, a link on the way or
  // behind the name by its target, the file behind the links now a link),
  // nothing is written and the write is refused with kWayChanged and what
  // became of that step, or kProjectMoved (so too when the project folder
  // is gone from its name). A link at the name is written through when it
  // is the link the editor saw there (the same target), when it leads to
  // the very file the editor saw (a link remade, the file moved and a link
  // put at its name), or when the editor saw nothing of the name; any
  // other link put there since is itself replaced by the file, and the
  // file it leads to is left as it is. With `expected` (the text the editor read from the file or
  // last wrote to it) a name that no longer leads to the file the editor
  // saw there (by device and inode), or to one that no longer holds exactly
  // that text, was changed by someone else: it is left as it is and the
  // write refused with the text saying what the name, or the file behind
  // the link, is now (kChangedOnDisk, kReplacedOnDisk, kDeletedOnDisk,
  // kFolderOnDisk, each followed by kBehindLink and that file's path when it
  // is the file behind the link; kLinkOnDisk and the link's target). With
  // `answered` (that rejection, which the user answered by saying to write)
  // the file is written while the name leads exactly where it led when it
  // was refused so; anything changed since is refused again as above.
  // Without either the file is replaced whatever it holds. A file that was
  // not there is only ever made while the name is still free. With either,
  // a file with other hard links is written in place (every name of it
  // sees the text), once the file opened for the write still holds
  // `expected`, or answering, is as it was when the question was asked;
  // without, it is refused. A question is asked only where its answer
  // could write: a write that would be refused whatever the user says is
  // refused saying why.
  void write_file(std::string_view path, std::string_view contents,
                  const std::optional<std::string>& expected = std::nullopt,
                  const std::optional<std::string>& answered = std::nullopt) const;
  // The created file's name, ".zelk" appended when missing.
  std::string create_file(std::string_view path, std::string_view contents) const;
  // Removes the temporary files that writes killed half-way left in the
  // folders the file list reads (files are replaced whole through one).
  void remove_abandoned_temporaries() const;

  const std::filesystem::path& root() const { return root_; }
  const std::shared_ptr<SeenFiles>& seen() const { return seen_; }

 private:
  std::filesystem::path root_;
  std::shared_ptr<SeenFiles> seen_;
};

// The rejections of a write whose file someone else changed since the
// editor read or wrote it, each saying what the name is now: the page asks
// before it writes over that. The same file with other bytes; another file
// in its place; nothing at the name; a folder; a link (followed by the
// link's target as the link holds it). The first four say it of the file
// behind the link the editor saw at the name when kBehindLink and that
// file's path in the project follow. A step of the way that is no longer
// what the editor saw there (followed by the step's path and what became
// of it), or the project folder moved or replaced, is only said: nothing is
// ever written into a file the editor never read.
inline constexpr std::string_view kChangedOnDisk = "the file was changed on disk since it was opened or saved";
inline constexpr std::string_view kReplacedOnDisk = "the file was replaced by another file since it was opened or saved";
inline constexpr std::string_view kDeletedOnDisk = "the file was deleted since it was opened or saved";
inline constexpr std::string_view kFolderOnDisk = "the file was replaced by a folder since it was opened or saved";
inline constexpr std::string_view kBehindLink = ": the file behind the link, ";
inline constexpr std::string_view kLinkOnDisk = "the name is now a link to ";
inline constexpr std::string_view kWayChanged = "the way to the file changed since it was opened or saved: ";
inline constexpr std::string_view kProjectMoved =
    "the project folder was moved or replaced since the file was opened or saved";

// The commands answered from the project folder's files alone, with
// nothing of a workspace: read_file, write_file, create_file.
bool file_command(std::string_view command);
// One of those commands on the folder, as Workspace::dispatch answers it.
Json dispatch_file(const ProjectFolder& folder, std::string_view command, const Json& args);

class Workspace {
 public:
  // An empty workspace for the folder; reads nothing and cannot fail.
  static Workspace open(std::filesystem::path root);

  // Runs one command and gives its answer; a bad argument, an unknown
  // command or an operation's own failure throws a Rejection. A failing
  // script is never a rejection: it is the answer's error.
  Json dispatch(std::string_view command, const Json& args);

  WorkspaceInfo info() const;

  // A fresh session: the built-ins, the file functions and the project
  // folder's modules (or the modules given).
  eval::Calculator calculator() const;
  eval::Calculator calculator(std::shared_ptr<const eval::ModuleSource> modules) const;
  RunResult run_quietly(std::string_view source);
  RunResult run(std::string_view source);
  CheckResult check(std::string_view source) const;

  // Rows start .. start + min(count, 2000) of a held table or view, of its
  // columns first_column .. first_column + min(columns, kWindowColumns),
  // and of those rows as many as kRowsAnswerBytes holds (at least one);
  // with `headers`, the names and types of those columns too (headers_of),
  // in that room.
  RowWindow rows(uint64_t id, uint64_t start, uint64_t count, uint64_t first_column = 0,
                 uint64_t columns = kWindowColumns, bool headers = false);

  // Drops every style-cache entry whose table or view is gone.
  void prune_styles();

  // Project files (the path rule keeps reads and writes below the root).
  // The listed .zelk, .json and .csv files (regular files only) and each
  // folder when something below it was listed, sorted by path. Dot names
  // and dist, node_modules and target are skipped; nothing deeper than four
  // folders is read, each folder is read once (by device and inode) however
  // many links reach it, and past kListedFiles files or kSearchedFolders
  // folders the walk stops and the list ends with an entry of kind "note"
  // saying so. The list is kept as `listed_files`.
  std::vector<FileEntry> files();
  // The files of the folder (ProjectFolder), below the root.
  ProjectFolder folder() const { return ProjectFolder(root, seen_files); }
  std::filesystem::path inside(std::string_view path) const { return folder().inside(path); }
  std::string read_file(std::string_view path) const { return folder().read_file(path); }
  void write_file(std::string_view path, std::string_view contents,
                  const std::optional<std::string>& expected = std::nullopt,
                  const std::optional<std::string>& answered = std::nullopt) const {
    folder().write_file(path, contents, expected, answered);
  }
  std::string create_file(std::string_view path, std::string_view contents) const {
    return folder().create_file(path, contents);
  }
  // A script's members, a table-workbench .json file's columns (as its
  // opened table has them: name and type), or a data file's inferred
  // columns (of a large delimited or JSON-lines file, from its first part,
  // as each reason says), read under a check's budget and kept, or the
  // failure, until the file changes.
  std::vector<ColumnInfo> columns(std::string_view path);
  // A module's member names, as a check declares the module (a constant
  // it can't work out in a check's budget known by its expression's
  // type), kept, or the failure (one past the budget says so), until a
  // file the listing read (a module file, a data file its check read)
  // changes.
  std::vector<std::string> members(std::string_view module);
  std::vector<ModuleInfo> modules();

  // Grid filters: evaluated into a held view, or appended to the script as
  // a step that is checked by running it. A grid action's runs (a filter
  // step's, a column edit's) are withheld: they write no file, print
  // nothing and read no input (file_bridge::WithheldEffects), so only the
  // user's own run changes anything outside the workspace; an action whose
  // script reads a file it writes, or reads input, is refused. A refused
  // action leaves the workspace as it was; only the run an action answers
  // with is registered and added to the history.
  FilteredView filter_view(uint64_t id, std::span<const edit::Filter> filters);
  EditOutcome filter_step(std::string_view source, uint64_t id, std::span<const edit::Filter> filters);

  // A rename and/or retype from the grid's column menu, written into the
  // script and run. A retype edits the schema of the one load() reading the
  // column when the run then gives, cell for cell, the table the cast gives
  // (the script's table with only that column cast), else appends the cast.
  EditOutcome edit_column(std::string_view source, std::string_view column, const std::optional<std::string>& new_name,
                          const std::optional<std::string>& new_type);

  // Completion items at a byte offset of the editor's text; builds no
  // session of its own and never fails.
  Completions complete(std::string_view source, uint64_t offset);

  std::filesystem::path root;
  // What the editor saw of the files it opened, saved and created here.
  std::shared_ptr<SeenFiles> seen_files = std::make_shared<SeenFiles>();
  // Set by the shell when the folder's holiday calendar failed to load.
  std::optional<std::string> calendar_error;
  // The newest runs, at most kHistoryRuns of them coming to at most
  // kHistoryBytes as JSON (history_bytes) together.
  std::vector<HistoryEntry> history;
  std::size_t history_bytes = 0;
  std::vector<std::string> type_member_names;
  // Held run tables by id. Their column types are those the check proved
  // for the script's value where it names the column and the run's own
  // type is one of them (int where it proved int?), so the grid shows the
  // columns, and writes steps about them, as the script types them.
  std::map<uint64_t, values::Table> tables;
  // What made each held run table: the script's text, its value's kind
  // (a table, or a column or array shown as one), what the run saved and
  // printed, and each file it read with the stamp of the file it read there.
  struct TableOrigin {
    std::string source;
    values::Kind kind = values::Kind::Table;
    file_bridge::RunOutputs outputs;
    std::vector<beneath::NotedRead> reads;
  };
  std::map<uint64_t, TableOrigin> origins;
  std::map<uint64_t, values::Table> views;
  // What each held table and view holds in memory (values::Table::held_bytes),
  // measured once: past kHeldTableBytes together the oldest run tables go.
  std::map<uint64_t, size_t> held_bytes;
  uint64_t next_id = 1;
  // The scripts run so far, by every command: what an action costs.
  uint64_t script_runs = 0;
  // The types of the last successful run's let and const bindings.
  std::map<std::string, values::Type> binding_types;
  // The last file list made, which completion reads instead of walking the
  // folder for every request (the page lists the files again after every
  // run and save).
  std::optional<std::vector<FileEntry>> listed_files;
  BorrowCell<KeptListings<std::vector<std::string>>> module_members;
  // The columns of data files, by path as asked.
  BorrowCell<KeptListings<std::vector<ColumnInfo>>> column_listings;
  // What the style rules of a held table or view need of whole columns,
  // worked out a column at a time by the first window that shows it (a few
  // numbers a column).
  BorrowCell<std::map<uint64_t, std::shared_ptr<const values::StyleSpans>>> style_cache;

 private:
  // One run of a script, not yet shown: the answer without a table id,
  // the result table with the types the check proved, what the run bound,
  // what it saved and printed (or, withheld, would have), and the files it
  // read. Making one changes nothing but `script_runs`.
  struct Evaluation {
    RunResult result;
    std::optional<values::Table> table;
    values::Kind kind = values::Kind::Blank;
    std::map<std::string, values::Type> binding_types;
    std::vector<std::string> type_member_names;
    file_bridge::RunOutputs outputs;
    std::vector<beneath::NotedRead> reads;
  };
  Evaluation evaluate(std::string_view source);
  // The run shown: the views emptied; on success its table registered and
  // its bindings kept as the last successful run's.
  RunResult adopt(std::string_view source, Evaluation run);
  // A run of a grid action, inside the action's WithheldEffects: refused
  // (a Rejection) when what it gave depends on a file the script writes or
  // on input.
  Evaluation grid_run(std::string_view source);
  // The newest held run table made by a run of exactly this text, while
  // every file that run read is still the file it read (else this text may
  // give another table now).
  std::optional<uint64_t> held_from(std::string_view source) const;
  // Stores a run's result table under the next id, dropping run tables
  // eight or more ids below it.
  TableShape register_table(values::Table table, TableOrigin origin);
  // Drops the oldest run tables, never the newest, while the held tables
  // and views hold more than kHeldTableBytes; then the styles of what went.
  void hold_within_bytes();
  // Appends the history entry of a run of `source` (what `run` adds).
  void record(std::string_view source, const RunResult& result);
  // The table filtered by the condition, in a fresh session; a Rejection
  // with the error's headline when the filter fails.
  values::Table filtered(values::Table table, const std::string& expression) const;
  // The table through the steps (each a pipeline step's call) in a fresh
  // session, which knows the built-ins alone; none when that gives no table,
  // a Rejection with the error's headline when it fails.
  std::optional<values::Table> through(values::Table table, std::span<const std::string> steps) const;
};

// The ten types the grid's column menu may set, in menu order.
const std::vector<std::string>& editable_types();

}  // namespace zelk::workspace
