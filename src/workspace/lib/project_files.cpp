// The project folder as the sidebar and the editor see it: the file list,
// reading and writing scripts below the root, the columns of a data file and
// the members of modules.
#include <fcntl.h>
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
#include "engine/formatting/format.h"
#include "engine/lexer/char_classes.h"
#include "engine/namespaces/module_source.h"
#include "engine/namespaces/standard_modules.h"
#include "engine/parser/literals.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "files/replace_file/replace_file.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace fs = std::filesystem;

namespace {

// Files are listed at most this many folders below the root.
constexpr unsigned kWalkDepth = 4;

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

std::string relative_text(const fs::path& root, const fs::path& entry) {
  const std::string full = entry.string();
  const std::string prefix = root.string();
  std::string rel = full;
  if (full.compare(0, prefix.size(), prefix) == 0) {
    rel = full.substr(prefix.size());
    while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.erase(0, 1);
  }
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return lossy(rel);
}

std::string_view trim(std::string_view text) { return values::unicode::trim_white_space(text); }

std::string os_text(int error) { return std::generic_category().message(error); }

std::string quoted(std::string_view text) { return values::debug_quoted(text); }

}  // namespace

void walk(const fs::path& root, const fs::path& folder, unsigned depth, std::vector<FileEntry>& list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& entry = *it;
    const std::string name = lossy(entry.path().filename().string());
    if (name.starts_with(".")) continue;
    // A link that leads out of the project folder is neither listed nor
    // entered: the workspace's commands would refuse it anyway.
    std::error_code link_ec;
    if (entry.is_symlink(link_ec) && !eval::resolves_inside(root, entry.path())) continue;
    std::error_code kind_ec;
    if (entry.is_directory(kind_ec)) {  // follows links
      if (depth >= kWalkDepth || skipped_folder(name)) continue;
      const size_t before = list.size();
      walk(root, entry.path(), depth + 1, list);
      if (list.size() > before) list.push_back({relative_text(root, entry.path()), "dir"});
      continue;
    }
    if (kind_ec) continue;
    const std::string raw = entry.path().filename().string();
    const size_t dot = raw.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string_view extension = std::string_view(raw).substr(dot + 1);
    if (extension == "zelk" || extension == "json" || extension == "csv")
      list.push_back({relative_text(root, entry.path()), std::string(extension)});
  }
}

std::vector<FileEntry> Workspace::files() const {
  std::vector<FileEntry> list;
  walk(root, root, 0, list);
  std::stable_sort(list.begin(), list.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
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
