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
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "files/inference/inference.h"
#include "engine/beneath/beneath.h"
#include "engine/formatting/format.h"
#include "engine/lexer/char_classes.h"
#include "engine/namespaces/module_source.h"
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
  // Links count as where they lead: a path that reads as inside but leads
  // out of the root through one is outside too.
  if (escapes || !eval::resolves_inside(root, root / p))
    throw Rejection{fmt::format("{} is outside the workspace.", quoted(path))};
  return root / p;
}

std::string Workspace::read_file(std::string_view path) const {
  const fs::path full = inside(path);
  std::ifstream in(full, std::ios::binary);
  if (!in) throw Rejection{fmt::format("{}: {}", path, os_text(errno))};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = std::move(bytes).str();
  if (in.bad()) throw Rejection{fmt::format("{}: {}", path, os_text(EIO))};
  if (!valid_utf8(text)) throw Rejection{fmt::format("{}: stream did not contain valid UTF-8", path)};
  return text;
}

void Workspace::write_file(std::string_view path, std::string_view contents) const {
  const fs::path full = inside(path);
  // Through a temporary file and a rename: a failed save never truncates
  // the script it was meant to replace.
  try {
    file_bridge::replace_file(full, {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()});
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
  const fs::path full = inside(name);
  std::error_code ec;
  // A link whose target is missing counts as taken too: creating through it
  // would make a file somewhere else.
  if (fs::exists(fs::symlink_status(full, ec))) throw Rejection{fmt::format("{} already exists.", name)};
  if (full.has_parent_path()) {
    fs::create_directories(full.parent_path(), ec);
    if (ec) throw Rejection{fmt::format("{}: {}", name, ec.message())};
  }
  // Exclusive: a file appearing after the check above is never overwritten.
  const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) throw Rejection{fmt::format("{} already exists.", name)};
    throw Rejection{fmt::format("{}: {}", name, os_text(errno))};
  }
  try {
    file_bridge::write_all(fd, {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()});
  } catch (const std::system_error& e) {
    ::close(fd);
    throw Rejection{fmt::format("{}: {}", name, e.code().message())};
  }
  if (::close(fd) != 0) throw Rejection{fmt::format("{}: {}", name, os_text(errno))};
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
    for (csv_inference::ColumnReport& r : csv_inference::infer_file(full, std::nullopt, {}))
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
