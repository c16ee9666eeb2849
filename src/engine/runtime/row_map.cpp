// Row keys and row maps.
#include "engine/runtime/row_map.h"

#include <atomic>
#include <stdexcept>

namespace zelk::eval {

namespace {
// Starts at 1, which leaves 0 free to mean no list. Relaxed order is enough because the numbers
// need only be distinct.
std::atomic<uint64_t> g_next_keys_id{1};
}  // namespace

RowKeys::RowKeys(std::vector<std::string> names) : id_(g_next_keys_id.fetch_add(1, std::memory_order_relaxed)) {
  StringMap<size_t> seen;
  for (std::string& n : names) {
    if (seen.find(n) != seen.end()) continue;
    // The slot is the count of names kept so far, and the name is copied here before the next line
    // moves it away: {"a", "b", "a"} gives a slot 0, b slot 1.
    seen.emplace(n, names_.size());
    names_.push_back(std::move(n));
  }
  // Both slot() overloads repeat this size test to choose between scan and index, so the three
  // must agree: 8 names are scanned, 9 use the index.
  if (names_.size() > kScanLimit) {
    index_ = std::move(seen);
    return;
  }
  hashes_.reserve(names_.size());
  for (const std::string& n : names_) hashes_.push_back(StringHash{}(n));
}

std::optional<size_t> RowKeys::slot(std::string_view key) const {
  if (names_.size() <= kScanLimit) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == key) return i;
    return std::nullopt;
  }
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::optional<size_t> RowKeys::slot(const HashedName& key) const {
  if (names_.size() <= kScanLimit) {
    // Equal hashes do not prove equal names, so the text is still compared. The stored hashes must
    // come from the same function as the key's, or present names would be missed.
    for (size_t i = 0; i < names_.size(); ++i)
      if (hashes_[i] == key.hash && names_[i] == key.text) return i;
    return std::nullopt;
  }
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

const std::shared_ptr<const RowKeys>& RowKeys::element() {
  static const auto keys = std::make_shared<const RowKeys>(std::vector<std::string>{"_"});
  return keys;
}

const std::shared_ptr<const RowKeys>& RowKeys::accumulator_and_element() {
  static const auto keys = std::make_shared<const RowKeys>(std::vector<std::string>{"acc", "_"});
  return keys;
}

RowMap::RowMap() {
  static const auto none = std::make_shared<const RowKeys>(std::vector<std::string>{});
  keys_ = none;
}

RowMap::RowMap(std::shared_ptr<const RowKeys> keys, std::vector<Value> cells)
    : keys_(std::move(keys)), cells_(std::move(cells)) {
  // Slots index the cells without a bounds check, so this equality is what keeps lookups in range.
  if (cells_.size() != keys_->size()) throw std::logic_error("RowMap: one cell per key expected");
}

RowMap RowMap::element(Value element) {
  // Filled by push_back because a braced list would copy the value instead of moving it, and a
  // copy would share its payload.
  std::vector<Value> cells;
  cells.push_back(std::move(element));
  return RowMap(RowKeys::element(), std::move(cells));
}

RowMap RowMap::accumulator_and_element(Value accumulator, Value element) {
  std::vector<Value> cells;
  cells.reserve(2);
  cells.push_back(std::move(accumulator));
  cells.push_back(std::move(element));
  return RowMap(RowKeys::accumulator_and_element(), std::move(cells));
}

void RowMap::set(std::string_view key, Value cell) {
  // A key already present keeps its slot and its cell's address, so a hand-over of that cell stays
  // in force.
  if (auto s = keys_->slot(key)) {
    cells_[*s] = std::move(cell);
    return;
  }
  // Other maps may share the key list, so a new key builds a new one with its own id. The key is
  // known to be absent, so it lands in the last slot, matching the cell appended below: "x" added
  // to {"acc", "_"} gets slot 2.
  std::vector<std::string> names;
  names.reserve(keys_->size() + 1);
  for (size_t i = 0; i < keys_->size(); ++i) names.push_back(keys_->name(i));
  names.emplace_back(key);
  keys_ = std::make_shared<const RowKeys>(std::move(names));
  handed_over_ = nullptr;  // the cells may move
  fields_cell_ = nullptr;
  cells_.push_back(std::move(cell));
}

}  // namespace zelk::eval

#include "engine/values/unicode.h"

namespace zelk::eval {

bool is_row_key(std::string_view column_name) {
  for (char c : column_name) {
    // Anything beyond lower-case ASCII may change when lower-cased.
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

std::string row_key(std::string_view column_name) {
  if (!is_row_key(column_name)) return values::unicode::to_lower(column_name);
  return std::string(column_name);
}

}  // namespace zelk::eval
