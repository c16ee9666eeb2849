// TextStore: the texts of one read, each kept once and named by a number,
// so that cells repeating a text (a workbook's shared string, a repeated
// ods cell) hold its number and never a copy. Number 0 is the empty text.
//
// A store may stand on a base store (a sheet's texts on the workbook's
// shared strings, a table's texts on its sheet's): the base's numbers name
// the same texts in it, and a text may be a part of a text the store or its
// base already holds (a trimmed cell), which costs no bytes. The bytes never
// move once stored, so the views handed out stay valid while the store (or
// one standing on it) lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelk::tabular {

class TextStore {
 public:
  TextStore();
  explicit TextStore(std::shared_ptr<const TextStore> base);
  TextStore(TextStore&&) noexcept = default;
  TextStore& operator=(TextStore&&) noexcept = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // The number of a copy of the text (0 for ""). Throws WorkbookError when
  // the texts would pass kMaxTextBytes.
  std::uint32_t add(std::string_view text);
  // The number of `part`, which lies inside a text this store or its base
  // holds: nothing is copied.
  std::uint32_t add_part(std::string_view part);

  std::string_view text(std::uint32_t number) const {
    return views_[number >> kViewShift][number & (kViewsPerChunk - 1)];
  }
  std::size_t size() const { return size_; }
  // The bytes copied into this store and its bases.
  std::size_t bytes() const { return bytes_; }

 private:
  // The views live in chunks that never move, so a store of millions of
  // texts grows without copying the views it has (nor touching fresh
  // memory twice).
  static constexpr unsigned kViewShift = 12;
  static constexpr std::size_t kViewsPerChunk = std::size_t{1} << kViewShift;

  std::uint32_t next_number() const;
  void push_view(std::string_view view);

  std::shared_ptr<const TextStore> base_;
  std::vector<std::unique_ptr<std::string_view[]>> views_;  // the base's first, then this store's own
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the last block
  std::size_t free_size_ = 0;
  std::size_t bytes_ = 0;
};

// Numbers of texts added through it, each distinct text once: for the
// texts a file repeats without saying so (inline strings, labels).
class TextInterner {
 public:
  explicit TextInterner(TextStore& store) : store_(store) {}
  std::uint32_t number(std::string_view text);

 private:
  TextStore& store_;
  std::unordered_map<std::string_view, std::uint32_t> numbers_;  // views into the store's bytes
};

}  // namespace zelk::tabular
