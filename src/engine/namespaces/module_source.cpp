// Reading project modules from folders.
#include "engine/namespaces/module_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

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

enum class ReadOutcome { Read, Missing, Failed };

// Reads the whole file; on failure `text` holds the system's reason.
ReadOutcome read_file(const std::filesystem::path& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadOutcome::Missing;
    text = std::strerror(errno);
    return ReadOutcome::Failed;
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      text = std::strerror(errno);
      ::close(fd);
      return ReadOutcome::Failed;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!unicode::is_valid_utf8(content)) {
    text = "stream did not contain valid UTF-8";
    return ReadOutcome::Failed;
  }
  text = std::move(content);
  return ReadOutcome::Read;
}

}  // namespace

ModuleLoad DirModules::load(std::string_view name) const {
  if (name.ends_with(kExtension)) {
    return ModuleLoad::failed(fmt::format("write the module name without its extension: import \"{}\"",
                                          name.substr(0, name.size() - kExtension.size())));
  }
  std::filesystem::path relative;
  std::vector<std::string_view> segments;
  for (size_t start = 0;;) {
    size_t slash = name.find('/', start);
    segments.push_back(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  for (std::string_view segment : segments) {
    if (!valid_segment(segment)) {
      return ModuleLoad::failed(fmt::format(
          "{} isn't a valid module name — use letters, digits, '_' or '-', with '/' between folders (\"lib/tax\")",
          values::debug_quoted(name)));
    }
    relative /= std::string(segment);
  }
  relative += std::string(kExtension);
  for (const std::filesystem::path& root : roots_) {
    const std::filesystem::path path = root / relative;
    std::string text;
    switch (read_file(path, text)) {
      case ReadOutcome::Read: return ModuleLoad::found(std::move(text));
      case ReadOutcome::Missing: continue;
      case ReadOutcome::Failed: return ModuleLoad::failed(fmt::format("couldn't read {}: {}", path.string(), text));
    }
  }
  return ModuleLoad::missing();
}

}  // namespace zelk::eval
