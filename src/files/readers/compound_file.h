// The compound-file container an xls workbook lives in: a small file system of
// fixed-size sectors, chained through an allocation table (the FAT, whose own
// sectors the DIFAT lists), with streams under 4 KiB kept in 64-byte sectors
// of a "mini stream". Only what reading one stream of the root storage needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::tabular {

class CompoundFile {
 public:
  // A compound file's header: its first kHeaderBytes, which check_header
  // judges alone (the signature and the sector sizes), before the rest of
  // a file is read.
  static constexpr std::size_t kHeaderBytes = 512;
  static void check_header(std::string_view head);

  // Checks the header and reads the allocation tables and the directory of
  // `bytes`, which must outlive this object. Throws `WorkbookError`.
  explicit CompoundFile(std::string_view bytes);

  // The content of the stream named `name` (ASCII, any case) directly in the
  // root storage, or none. Throws `WorkbookError` when its sectors are damaged.
  std::optional<std::string> read_stream(std::string_view name) const;

 private:
  struct Entry {
    std::string name;  // ASCII letters lower-cased; others kept as UTF-8
    std::uint8_t type = 0;
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  std::string read_chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                         std::uint64_t size, bool mini) const;
  std::string_view sector(std::uint32_t index) const;
  void read_fat();
  void read_directory();

  std::string_view bytes_;
  std::uint32_t sector_size_ = 512;
  std::uint32_t sector_count_ = 0;
  std::uint32_t mini_cutoff_ = 4096;
  bool version3_ = true;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::string mini_stream_;
  std::vector<Entry> entries_;
};

}  // namespace zelk::tabular
