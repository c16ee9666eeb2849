// Reading project modules from folders.
#include "engine/namespaces/module_source.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include "engine/beneath/beneath.h"
#include "engine/namespaces/limits.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::eval {

namespace {

namespace unicode = values::unicode;

constexpr std::string_view kExtension = ".zelk";

bool valid_segment(std::string_view segment) {
  if (segment.empty()) return false;
  for (size_t at = 0; at < segment.size();) {
    auto d = unicode::decode(segment, at);
    if (!d.valid) return false;
    if (!(unicode::is_alphanumeric(d.code_point) || d.code_point == '-' || d.code_point == '_')) return false;
    at += d.length;
  }
  return true;
}

enum class ReadOutcome { Read, Missing, Outside, Failed, TooLong };

// Reads the whole module file below the root; on failure `text` holds the
// system's reason. A pipe or device named like a module is refused, never
// waited on; a file longer than a module may be is refused by its size, and
// one that grows past it while read by the byte past it.
ReadOutcome read_module(const std::filesystem::path& root, const std::string& relative, std::string& text) {
  std::error_code error;
  const beneath::Root held = beneath::Root::open(root, error);
  beneath::Fd file;
  if (!error) file = held.open_regular(relative, error);
  if (error == beneath::Refusal::LeavesRoot) return ReadOutcome::Outside;
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return ReadOutcome::Missing;
  if (error) {
    text = error.message();
    return ReadOutcome::Failed;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && static_cast<uint64_t>(info.st_size) > kMaxModuleBytes)
    return ReadOutcome::TooLong;
  std::string content = beneath::read_to_end(file.get(), error, kMaxModuleBytes + 1);
  if (error) {
    text = error.message();
    return ReadOutcome::Failed;
  }
  if (content.size() > kMaxModuleBytes) return ReadOutcome::TooLong;
  if (!unicode::is_valid_utf8(content)) {
    text = "stream did not contain valid UTF-8";
    return ReadOutcome::Failed;
  }
  text = std::move(content);
  return ReadOutcome::Read;
}

}  // namespace

bool is_module_name(std::string_view name) {
  for (size_t start = 0;;) {
    const size_t slash = name.find('/', start);
    if (!valid_segment(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)))
      return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string_view module_of_file(std::string_view path) {
  if (path.ends_with(kExtension)) path.remove_suffix(kExtension.size());
  return path;
}

ModuleLoad DirModules::load(std::string_view name) const {
  if (name.ends_with(kExtension)) {
    return ModuleLoad::failed(fmt::format("write the module name without its extension: import {}",
                                          values::debug_quoted(name.substr(0, name.size() - kExtension.size()))));
  }
  const auto invalid = [&] {
    return ModuleLoad::failed(fmt::format(
        "{} isn't a valid module name — use letters, digits, '_' or '-', with '/' between folders (\"lib/tax\")",
        values::debug_quoted(name)));
  };
  if (!is_module_name(name)) return invalid();
  std::string relative(name);
  relative += kExtension;
  for (const std::filesystem::path& root : roots_) {
    // Resolved beneath the root, so that a link out of it, even one swapped
    // in for a folder while the module loads, is refused like a name that
    // leaves it; a module that does not exist is looked for in the next root.
    std::string text;
    switch (read_module(root, relative, text)) {
      case ReadOutcome::Read: return ModuleLoad::found(std::move(text));
      case ReadOutcome::Missing: continue;
      // The name is a module's, but the file it leads to is not the
      // project's: a link on the way leads out of the folder.
      case ReadOutcome::Outside:
        return ModuleLoad::failed(fmt::format("couldn't read {}: a link on its way leads outside the project folder",
                                              values::message_text(relative)));
      // Named by its path in the project, never where the project lies.
      case ReadOutcome::Failed:
        return ModuleLoad::failed(fmt::format("couldn't read {}: {}", values::message_text(relative), text));
      case ReadOutcome::TooLong: return ModuleLoad::too_long();
    }
  }
  return ModuleLoad::missing();
}

}  // namespace zelk::eval
