// The sandbox swaps the process's descriptors 0 and 1 and its working
// directory for one case and puts them back afterwards; the corpus runs its
// cases one at a time, so nothing else sees the swap.
#include "tools/case_sandbox.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace zelk::scripts {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

fs::path make_temporary_folder() {
  std::string pattern = (fs::temp_directory_path() / "zelk-case-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("cannot make a temporary folder");
  return pattern;
}

// Copies the folder's tree without the sandbox's own folder: a case file in
// the temporary directory (or above it) would otherwise copy the copy into
// itself until the disk is full.
void copy_tree(const fs::path& from, const fs::path& to, const fs::path& skip) {
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    std::error_code not_same;
    if (fs::equivalent(entry.path(), skip, not_same)) continue;
    const fs::path target = to / entry.path().filename();
    if (entry.is_directory()) {
      fs::create_directory(target);
      copy_tree(entry.path(), target, skip);
    } else {
      fs::copy(entry.path(), target);
    }
  }
}

}  // namespace

CaseSandbox::CaseSandbox(const fs::path& file, bool whole_file) {
  // Printed tables stay plain whatever the caller's shell forces.
  ::unsetenv("CLICOLOR_FORCE");
  copy_ = make_temporary_folder();
  try {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    copy_tree(folder, copy_, copy_);

    fs::path input = file;
    input.replace_extension(".in");
    const int in = ::open(whole_file && fs::exists(input) ? input.c_str() : "/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("cannot open the case's input");
    output_ = std::tmpfile();
    if (!output_) fail("cannot capture standard output");

    std::fflush(stdout);
    std::cout.flush();
    __fpurge(stdin);
    std::clearerr(stdin);
    saved_stdin_ = ::dup(STDIN_FILENO);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    ::dup2(in, STDIN_FILENO);
    ::close(in);
    ::dup2(::fileno(output_), STDOUT_FILENO);
    previous_directory_ = fs::current_path();
    fs::current_path(copy_);
  } catch (...) {
    restore();
    throw;
  }
}

CaseSandbox::~CaseSandbox() { restore(); }

std::string CaseSandbox::captured() {
  std::fflush(stdout);
  std::cout.flush();
  std::string text;
  std::rewind(output_);
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, output_)) > 0;) text.append(chunk, got);
  return text;
}

void CaseSandbox::restore() {
  std::fflush(stdout);
  std::cout.flush();
  if (saved_stdout_ >= 0) {
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
    saved_stdout_ = -1;
  }
  if (saved_stdin_ >= 0) {
    ::dup2(saved_stdin_, STDIN_FILENO);
    ::close(saved_stdin_);
    saved_stdin_ = -1;
    // Lines the case read ahead but did not use belong to its input only.
    __fpurge(stdin);
    std::clearerr(stdin);
  }
  if (output_) {
    std::fclose(output_);
    output_ = nullptr;
  }
  std::error_code ignored;
  if (!previous_directory_.empty()) fs::current_path(previous_directory_, ignored);
  previous_directory_.clear();
  if (!copy_.empty()) fs::remove_all(copy_, ignored);
  copy_.clear();
}

}  // namespace zelk::scripts
