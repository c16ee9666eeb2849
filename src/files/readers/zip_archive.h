// A zip archive opened for reading its parts as streams of chunks, so no part
// is ever held whole. Every failure throws WorkbookError with libzip's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace zelk::tabular {

class ZipArchive {
 public:
  explicit ZipArchive(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The index of the part named `name` (exactly, else ignoring case), if any.
  std::optional<std::uint64_t> find(std::string_view name) const;

  // Hands the part's bytes to `chunk` piece by piece; `chunk` returns false
  // to stop early. A part that inflates past kMaxInflatedPartBytes (or says
  // it will) fails with `inflated_too_far`.
  void stream(std::string_view name, const std::function<bool(const char*, std::size_t)>& chunk) const;

 private:
  std::uint64_t index_of(std::string_view name) const;
  zip* archive_ = nullptr;
};

// "{part}: the part inflates to more than {limit} bytes".
std::string inflated_too_far(std::string_view part);

// The zip archive at `path` opened for reading, or none with libzip's text
// of why in `failure`. Only a regular file is opened ("Not a regular file"
// otherwise): a pipe named like a workbook would make the read wait.
zip* open_zip_file(const std::string& path, std::string& failure);

}  // namespace zelk::tabular
