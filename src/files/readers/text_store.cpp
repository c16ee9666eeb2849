// TextStore: texts copied into blocks that never move, named by their place
// in one list of views.
#include "files/readers/text_store.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "files/readers/limits.h"
#include "files/readers/sheet_cells.h"

namespace zelk::tabular {

namespace {

// Texts are copied into blocks of this size; a text of more than a quarter
// of it gets a block of its own.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

// The empty view takes number 0 here, which lets add and add_part answer 0 for empty text without
// storing anything.
TextStore::TextStore() { push_view(std::string_view()); }

// Copies the base's views but not their bytes, which base_ keeps alive. New numbers go on from the
// base's size, and bytes_ from its total, so the byte limit covers the whole chain. Texts the base
// gains later are not seen.
TextStore::TextStore(std::shared_ptr<const TextStore> base) : base_(std::move(base)), bytes_(base_->bytes_) {
  for (std::size_t done = 0; done < base_->size_; done += kViewsPerChunk) {
    // The last chunk is copied too, even when part full, so that push_view never writes into the
    // base's. A base of 5000 views fills one chunk and 904 places of a second.
    auto& chunk = views_.emplace_back(std::make_unique_for_overwrite<std::string_view[]>(kViewsPerChunk));
    const std::string_view* from = base_->views_[done >> kViewShift].get();
    std::copy(from, from + std::min(kViewsPerChunk, base_->size_ - done), chunk.get());
  }
  size_ = base_->size_;
}

std::uint32_t TextStore::next_number() const {
  if (size_ >= std::numeric_limits<std::uint32_t>::max()) throw WorkbookError{"the file holds too many texts"};
  return static_cast<std::uint32_t>(size_);
}

void TextStore::push_view(std::string_view view) {
  if ((size_ & (kViewsPerChunk - 1)) == 0 && (size_ >> kViewShift) == views_.size())
    views_.emplace_back(std::make_unique_for_overwrite<std::string_view[]>(kViewsPerChunk));
  views_[size_ >> kViewShift][size_ & (kViewsPerChunk - 1)] = view;
  ++size_;
}

std::uint32_t TextStore::add(std::string_view text) {
  if (text.empty()) return 0;
  // Subtracting avoids the overflow a sum could have; bytes_ never passes the limit, because this
  // test precedes each increase.
  if (text.size() > kMaxTextBytes - bytes_)
    throw WorkbookError{fmt::format("the file's texts come to more than {} bytes", kMaxTextBytes)};
  // Taken before push_view, which moves size_ on.
  const std::uint32_t number = next_number();
  char* place;
  // Over 16384 bytes. free_ is left alone, so the current shared block goes on filling afterwards.
  if (text.size() > kBlockBytes / 4) {
    place = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(text.size())).get();
  } else {
    if (text.size() > free_size_) {
      free_ = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(kBlockBytes)).get();
      free_size_ = kBlockBytes;
    }
    place = free_;
    free_ += text.size();
    free_size_ -= text.size();
  }
  std::memcpy(place, text.data(), text.size());
  push_view(std::string_view(place, text.size()));
  bytes_ += text.size();
  return number;
}

// Nothing checks that `part` lies in stored bytes; a view of anything shorter-lived would dangle.
// Equal parts get a new number at each call.
std::uint32_t TextStore::add_part(std::string_view part) {
  if (part.empty()) return 0;
  const std::uint32_t number = next_number();
  push_view(part);
  return number;
}

std::uint32_t TextInterner::number(std::string_view text) {
  if (text.empty()) return 0;
  if (auto known = numbers_.find(text); known != numbers_.end()) return known->second;
  const std::uint32_t number = store_.add(text);
  // The key is the stored copy's view, not the caller's, which may not outlive the call. Texts put
  // in the store by other means are not found here and are added again.
  numbers_.emplace(store_.text(number), number);
  return number;
}

}  // namespace zelk::tabular
