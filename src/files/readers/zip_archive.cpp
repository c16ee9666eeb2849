// ZipArchive over libzip. A truncated file fails at open (its central
// directory is gone); a damaged part fails when its CRC is checked at its end.
#include "files/readers/zip_archive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/runtime/run_budget.h"
#include "files/readers/limits.h"
#include "files/readers/sheet_cells.h"

namespace zelk::tabular {
namespace {

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string error_text(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

zip* open_zip_file(const std::string& path, std::string& failure) {
  std::error_code opened;
  beneath::Fd file = beneath::open_regular(path, opened);
  // Neither a pipe nor a file the open refused to reach (one out of the
  // folder its reads are confined to) is opened again by name below.
  if (opened == beneath::Refusal::NotRegular || opened == beneath::Refusal::LeavesRoot) {
    failure = opened.message();
    return nullptr;
  }
  zip_error_t error;
  zip_t* archive = nullptr;
  std::FILE* stream = opened ? nullptr : ::fdopen(file.get(), "rb");
  if (stream == nullptr) {
    // Missing, unreadable, a folder: libzip's own words for it.
    int code = 0;
    archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    zip_error_init_with_code(&error, code);
  } else {
    file.release();
    zip_error_init(&error);
    // The source owns the stream from here on, the archive the source.
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
    if (source == nullptr) std::fclose(stream);
    if (source != nullptr && (archive = zip_open_from_source(source, ZIP_RDONLY, &error)) == nullptr)
      zip_source_free(source);
  }
  if (archive == nullptr) failure = error_text(&error);
  zip_error_fini(&error);
  return archive;
}

ZipArchive::ZipArchive(const std::string& path) {
  std::string failure;
  archive_ = open_zip_file(path, failure);
  if (!archive_) throw WorkbookError{std::move(failure)};
}

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
  const std::string key(name);
  zip_int64_t index = zip_name_locate(archive_, key.c_str(), 0);
  if (index < 0) index = zip_name_locate(archive_, key.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

std::uint64_t ZipArchive::index_of(std::string_view name) const {
  auto index = find(name);
  if (!index) throw WorkbookError{fmt::format("the part {} is missing", name)};
  return *index;
}

void ZipArchive::stream(std::string_view name, const std::function<bool(const char*, std::size_t)>& chunk) const {
  const std::uint64_t index = index_of(name);
  // The size the archive states is refused before anything is inflated; a
  // part that inflates past the bound without saying so is stopped there.
  zip_stat_t stat;
  if (zip_stat_index(archive_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size > kMaxInflatedPartBytes)
    throw WorkbookError{inflated_too_far(name)};
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, index, 0));
  if (!file) throw WorkbookError{fmt::format("{}: {}", name, error_text(zip_get_error(archive_)))};
  char buffer[1 << 16];
  std::uint64_t inflated = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) throw WorkbookError{fmt::format("{}: {}", name, error_text(zip_file_get_error(file.get())))};
    if (n == 0) return;
    inflated += static_cast<std::uint64_t>(n);
    if (inflated > kMaxInflatedPartBytes) throw WorkbookError{inflated_too_far(name)};
    eval::RunBudget::poll_here();
    if (!chunk(buffer, static_cast<std::size_t>(n))) return;
  }
}

std::string inflated_too_far(std::string_view part) {
  return fmt::format("{}: the part inflates to more than {} bytes", part, kMaxInflatedPartBytes);
}

}  // namespace zelk::tabular
