// Where a script case runs: a fresh temporary copy of its file's folder as
// the working directory (so fixtures beside the script load and whatever it
// writes never reaches the source tree), standard input read from NAME.in
// beside a whole-file case or else empty, and standard output captured, so
// what print writes is part of the case's output as it is of zelk-eval's.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace zelk::scripts {

class CaseSandbox {
 public:
  // `file` is the case's file; `whole_file` says whether NAME.in applies.
  CaseSandbox(const std::filesystem::path& file, bool whole_file);
  ~CaseSandbox();
  CaseSandbox(const CaseSandbox&) = delete;
  CaseSandbox& operator=(const CaseSandbox&) = delete;

  // The copy of the folder: the working directory and module source.
  const std::filesystem::path& folder() const { return copy_; }
  // What the scripts wrote to standard output so far.
  std::string captured();

 private:
  void restore();

  std::filesystem::path copy_;
  std::filesystem::path previous_directory_;
  std::FILE* output_ = nullptr;
  int saved_stdin_ = -1;
  int saved_stdout_ = -1;
};

}  // namespace zelk::scripts
