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
#include <system_error>

#include <fmt/format.h>

#include "files/inference/inference.h"
#include "engine/beneath/beneath.h"
#include "engine/evaluator/limits.h"
#include "engine/formatting/format.h"
#include "engine/lexer/char_classes.h"
#include "engine/namespaces/standard_modules.h"
#include "engine/parser/literals.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "files/replace_file/replace_file.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace fs = std::filesystem;

namespace {

bool skipped_folder(std::string_view name) { return name == "dist" || name == "node_modules" || name == "target"; }

// The text with bytes that are not UTF-8 replaced by U+FFFD.
std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const values::unicode::Decoded d = values::unicode::decode(bytes, i);
    if (d.valid)
      out.append(bytes.substr(i, d.length));
    else
      values::unicode::append_utf8(out, values::unicode::kReplacementCharacter);
    i += d.length;
  }
  return out;
}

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

// The project folder held open for one command: every path below it is
// resolved beneath it, so a link that leads out, swapped in at any moment,
// is refused rather than followed.
beneath::Root held_root(const fs::path& root, std::string_view path) {
  std::error_code error;
  beneath::Root held = beneath::Root::open(root, error);
  if (error) throw Rejection{fmt::format("{}: {}", path, error.message())};
  return held;
}

// A path that leads out of the root is outside; any other failure is the
// path and the system's text.
[[noreturn]] void fail(std::string_view path, const std::error_code& error) {
  if (error == beneath::Refusal::LeavesRoot) throw Rejection{outside(path)};
  throw Rejection{fmt::format("{}: {}", path, error.message())};
}

// One listing: the files found so far and the folders being walked, by
// device and inode, so that a link back to one of them is not entered again.
struct Listing {
  const beneath::Root& root;
  std::vector<FileEntry>& list;
  std::vector<std::pair<dev_t, ino_t>> on_walk;
  size_t files = 0;
  bool full = false;
};

// Appends the listed files of the folder held open as `folder`, whose path
// below the root is `raw` (as the system names it) and `shown` (as text),
// each empty or ending in "/".
void walk(Listing& walk_state, beneath::Fd folder, const std::string& raw, const std::string& shown, unsigned depth) {
  DIR* entries = ::fdopendir(folder.get());
  if (entries == nullptr) return;
  folder.release();
  const int at = ::dirfd(entries);
  while (!walk_state.full) {
    const dirent* entry = ::readdir(entries);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;
    struct stat st {};
    if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string raw_path = raw + std::string(name);
    // A link counts as where it leads, and only while that is below the
    // root: one that leads out is neither listed nor entered.
    beneath::Fd target;
    if (S_ISLNK(st.st_mode)) {
      std::error_code error;
      target = walk_state.root.open(raw_path, O_PATH, error);
      if (error || ::fstat(target.get(), &st) != 0) continue;
    }
    const std::string path = shown + lossy(name);
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kWalkDepth || skipped_folder(name)) continue;
      const std::pair<dev_t, ino_t> identity{st.st_dev, st.st_ino};
      if (std::find(walk_state.on_walk.begin(), walk_state.on_walk.end(), identity) != walk_state.on_walk.end()) continue;
      beneath::Fd sub(target ? ::openat(target.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : ::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat opened {};
      if (!sub || ::fstat(sub.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) continue;
      walk_state.on_walk.push_back(identity);
      const size_t before = walk_state.list.size();
      walk(walk_state, std::move(sub), raw_path + "/", path + "/", depth + 1);
      walk_state.on_walk.pop_back();
      if (walk_state.list.size() > before) walk_state.list.push_back({path, "dir"});
      continue;
    }
    // Pipes, sockets and devices are never listed: opening one would wait.
    if (!S_ISREG(st.st_mode)) continue;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) continue;
    const std::string_view extension = name.substr(dot + 1);
    if (extension != "zelk" && extension != "json" && extension != "csv") continue;
    if (walk_state.files == kListedFiles) {
      walk_state.full = true;
      break;
    }
    walk_state.list.push_back({path, std::string(extension)});
    ++walk_state.files;
  }
  ::closedir(entries);
}

}  // namespace

std::vector<FileEntry> Workspace::files() const {
  std::vector<FileEntry> list;
  std::error_code error;
  const beneath::Root held = beneath::Root::open(root, error);
  if (error) return list;
  beneath::Fd top = held.open("", O_RDONLY | O_DIRECTORY, error);
  struct stat st {};
  if (error || ::fstat(top.get(), &st) != 0) return list;
  Listing listing{held, list, {{st.st_dev, st.st_ino}}};
  walk(listing, std::move(top), "", "", 0);
  std::stable_sort(list.begin(), list.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  if (listing.full) list.push_back({fmt::format("Only the first {} files found are listed.", kListedFiles), "note"});
  return list;
}

fs::path Workspace::inside(std::string_view path) const {
  if (trim(path).empty()) throw Rejection{"A file name is required."};
  const fs::path p{std::string(path)};
  bool escapes = p.is_absolute() || p.has_root_directory();
  for (const fs::path& part : p)
    if (part == "..") escapes = true;
  if (escapes) throw Rejection{outside(path)};
  return root / p;
}

std::string Workspace::read_file(std::string_view path) const {
  inside(path);
  std::error_code error;
  const beneath::Fd file = held_root(root, path).open_regular(path, error);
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
    throw Rejection{fmt::format("{} is {} bytes; a script may have at most {} bytes, the most a run accepts.", path,
                                values::format_with_commas(static_cast<int64_t>(std::max<uint64_t>(size, text.size()))),
                                values::format_with_commas(static_cast<int64_t>(eval::kMaxScriptBytes)))};
  if (!valid_utf8(text)) throw Rejection{fmt::format("{}: stream did not contain valid UTF-8", path)};
  return text;
}

void Workspace::write_file(std::string_view path, std::string_view contents) const {
  inside(path);
  std::error_code error;
  // Through links that stay inside to the file they name, whose folder is
  // held from here on.
  const beneath::Place place = held_root(root, path).locate(path, true, error);
  if (error) fail(path, error);
  // Through a temporary file and a rename: a failed save never truncates
  // the script it was meant to replace.
  try {
    file_bridge::replace_file_at(place.folder.get(), place.name,
                                 {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()});
  } catch (const std::system_error& e) {
    throw Rejection{fmt::format("{}: {}", path, e.what())};
  }
}

std::string Workspace::create_file(std::string_view path, std::string_view contents) const {
  std::string name(trim(path));
  std::string_view stem = name;
  while (stem.ends_with(".zelk")) stem = trim(stem.substr(0, stem.size() - 5));
  if (stem.empty()) throw Rejection{"A file name is required."};
  if (!name.ends_with(".zelk")) name += ".zelk";
  inside(name);
  // What this create made, removed again when it fails: a failed create
  // leaves nothing that the next try would find.
  std::vector<beneath::Place> made;
  const auto undo = [&] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::unlinkat(it->folder.get(), it->name.c_str(), AT_REMOVEDIR);
  };
  std::error_code error;
  const beneath::Place place = held_root(root, name).locate(name, false, error, &made);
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
    if (failure == EEXIST) throw Rejection{fmt::format("{} already exists.", name)};
    throw Rejection{fmt::format("{}: {}", name, os_text(failure))};
  }
  beneath::Fd file(fd);
  int failure = 0;
  try {
    file_bridge::write_all(file.get(), {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()});
  } catch (const std::system_error& e) {
    failure = e.code().value();
  }
  if (failure == 0 && ::close(file.release()) != 0) failure = errno;
  if (failure != 0) {
    ::unlinkat(place.folder.get(), place.name.c_str(), 0);
    undo();
    throw Rejection{fmt::format("{}: {}", name, os_text(failure))};
  }
  return name;
}

std::vector<ColumnInfo> Workspace::columns(std::string_view path) {
  if (path.ends_with(".zelk")) {
    std::string_view module = path;
    while (module.ends_with(".zelk")) module.remove_suffix(5);
    std::vector<ColumnInfo> out;
    for (std::string& member : members(module)) out.push_back({std::move(member), "member", {}, {}});
    return out;
  }
  const std::string full = (root / fs::path(std::string(path))).string();
  try {
    std::vector<ColumnInfo> out;
    for (csv_inference::ColumnReport& r : csv_inference::infer_file_start(full, std::nullopt, {}).reports)
      out.push_back({std::move(r.name), std::move(r.type), std::move(r.confidence), std::move(r.reason)});
    return out;
  } catch (const csv_inference::InferenceError& e) {
    throw Rejection{e.text};
  }
}

std::vector<std::string> Workspace::members(std::string_view module) {
  {
    auto cache = module_members.borrow();
    if (auto it = cache->find(std::string(module)); it != cache->end()) return it->second;
  }
  // The name comes from a file name: into the script only as a text literal.
  const std::string script =
      fmt::format("import {} as the_module\nmembers(the_module)", syntax::text_literal(module));
  std::vector<std::string> names;
  try {
    eval::Calculator session = calculator();
    const eval::Evaluated run = session.eval(script);
    if (run.value.is(values::Kind::Array)) {
      for (const values::Value& v : run.value.as_array().values) names.push_back(values::format_result(v));
    } else {
      names.push_back(values::format_result(run.value));
    }
  } catch (const values::ExpressionError& e) {
    throw Rejection{e.headline()};
  }
  module_members.borrow()->emplace(std::string(module), names);
  return names;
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
