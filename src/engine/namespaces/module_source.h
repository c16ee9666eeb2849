// Where the source text of a project module comes from: ModuleSource, and
// DirModules, which reads "lib/tax" from lib/tax.zelk below a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::eval {

// What loading a module gave: its source text, nothing (no such module),
// the text of why an existing module cannot be used, or a module longer than
// kMaxModuleBytes, which is not read.
class ModuleLoad {
 public:
  enum class Status { Found, Missing, Failed, TooLong };

  static ModuleLoad found(std::string source) { return ModuleLoad(Status::Found, std::move(source)); }
  static ModuleLoad missing() { return ModuleLoad(Status::Missing, {}); }
  static ModuleLoad failed(std::string message) { return ModuleLoad(Status::Failed, std::move(message)); }
  static ModuleLoad too_long() { return ModuleLoad(Status::TooLong, {}); }

  Status status() const { return status_; }
  // The source text when found, the error text when failed.
  const std::string& text() const { return text_; }

 private:
  ModuleLoad(Status status, std::string text) : status_(status), text_(std::move(text)) {}
  Status status_;
  std::string text_;
};

// Shared by reference count; load changes no state, so one source may serve
// any number of passes.
class ModuleSource {
 public:
  virtual ~ModuleSource() = default;
  virtual ModuleLoad load(std::string_view module_name) const = 0;
};

// Whether an import may name a project module so: folders separated by "/",
// each a non-empty run of letters, digits (in the Unicode sense), "-" or "_".
bool is_module_name(std::string_view name);

// The module a project file stands for: its path with one ".zelk" ending
// cut ("a.zelk.zelk" stands for "a.zelk", which no import can name).
std::string_view module_of_file(std::string_view path);

// Module names are folders separated by "/" plus ".zelk", searched in each
// root folder in turn. A name can never leave the roots: every segment is
// letters, digits, "-" or "_", and a module file reached through a link
// that leads out of its root is refused as an invalid name would be. The
// file is resolved beneath its root folder held open, and only a regular
// file is read: a pipe named like a module is refused, not waited on. A
// file longer than a module may be is refused by its size, unread.
class DirModules final : public ModuleSource {
 public:
  explicit DirModules(std::filesystem::path root) : roots_{std::move(root)} {}
  explicit DirModules(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}

  ModuleLoad load(std::string_view module_name) const override;

 private:
  std::vector<std::filesystem::path> roots_;
};

}  // namespace zelk::eval
