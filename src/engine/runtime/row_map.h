// RowMap: the cells a row expression can read while it is evaluated for one
// table row, keyed by lower-case column name; the higher-order built-ins put
// the element under "_" and the accumulator under "acc" in the same kind of
// map.
//
// Row expressions run once per row of tables with millions of rows, so the
// key list is built once per table and shared by every row's map; a row map
// is then only its list of cells.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/string_map.h"
#include "engine/values/value.h"

namespace zelk::eval {

using values::Value;

// The keys of a family of row maps, without duplicates, in first-seen order.
class RowKeys {
 public:
  explicit RowKeys(std::vector<std::string> names);

  size_t size() const { return names_.size(); }
  // A number no other key list gets (not even one made later at the same
  // address), never 0: a memo of a slot is valid for the list of this id.
  uint64_t id() const { return id_; }
  const std::string& name(size_t slot) const { return names_[slot]; }
  // The slot of a key, or none.
  std::optional<size_t> slot(std::string_view key) const;
  // The same for a name whose hash is known: a short list compares hashes
  // before texts, a long one hashes nothing.
  std::optional<size_t> slot(const HashedName& key) const;

  // The shared keys {"_"} and {"acc", "_"} of the higher-order built-ins.
  static const std::shared_ptr<const RowKeys>& element();
  static const std::shared_ptr<const RowKeys>& accumulator_and_element();

 private:
  // Up to this many keys a scan beats hashing.
  static constexpr size_t kScanLimit = 8;
  std::vector<std::string> names_;
  std::vector<size_t> hashes_;  // of the names, filled only up to kScanLimit keys
  uint64_t id_;
  StringMap<size_t> index_;  // filled only above kScanLimit keys
};

class RowMap {
 public:
  RowMap();
  // One cell per key, in the keys' slot order.
  RowMap(std::shared_ptr<const RowKeys> keys, std::vector<Value> cells);
  // A copy hands no cell over (see hand_over).
  RowMap(const RowMap& other) : keys_(other.keys_), cells_(other.cells_) {}
  RowMap& operator=(const RowMap& other) {
    keys_ = other.keys_;
    cells_ = other.cells_;
    handed_over_ = nullptr;
    fields_cell_ = nullptr;
    return *this;
  }
  RowMap(RowMap&&) noexcept = default;
  RowMap& operator=(RowMap&&) noexcept = default;

  // The map {"_": element}.
  static RowMap element(Value element);
  // The map {"acc": accumulator, "_": element}.
  static RowMap accumulator_and_element(Value accumulator, Value element);

  // The cell under the key (already lower case), or null.
  const Value* find(std::string_view key) const {
    auto s = keys_->slot(key);
    return s ? &cells_[*s] : nullptr;
  }
  const Value* find(const HashedName& key) const {
    auto s = keys_->slot(key);
    return s ? &cells_[*s] : nullptr;
  }
  // Binds the key, replacing an earlier cell of that key.
  void set(std::string_view key, Value cell);

  size_t size() const { return cells_.size(); }
  const std::string& key(size_t slot) const { return keys_->name(slot); }
  const Value& cell(size_t slot) const { return cells_[slot]; }
  // The cell in a slot, to replace in place: element-wise loops bind the
  // next element without looking the key up again.
  Value& mutable_cell(size_t slot) { return cells_[slot]; }
  // The cell as an expression reads it ([name]): a copy, or the value
  // itself, moved out, from a cell handed over.
  Value read(size_t slot) const {
    if (&cells_[slot] == handed_over_) [[unlikely]]
      return std::move(*handed_over_);
    return cells_[slot];
  }
  // Hands the cell in a slot over to the one read of it that an expression
  // evaluated with this map makes (see reads_cell_once): that read takes
  // the value, which then reaches what the expression hands it to held
  // alone, so a built-in may grow it in place. The cell stays handed over
  // while it is replaced from one evaluation to the next.
  void hand_over(size_t slot) { handed_over_ = &cells_[slot]; }
  // Hands the fields `fields` (lower-case names) of the struct in a slot's
  // cell over to the one read of each that an expression evaluated with
  // this map makes ([key]::field, see reads_cell_field_once): while the
  // cell holds its struct alone, that read takes the field's value out of
  // the struct instead of copying it, and the struct keeps its other
  // fields for their reads. `fields` outlives the hand-over, which stays
  // while the cell is replaced from one evaluation to the next.
  void hand_over_fields(size_t slot, const std::vector<std::string>& fields) {
    fields_cell_ = &cells_[slot];
    handed_fields_ = &fields;
  }
  // Whether any field is handed over: the one test a member read makes
  // before it looks further.
  bool hands_fields_over() const { return fields_cell_ != nullptr; }
  // The cell in `slot` when its field `field` is handed over, to take that
  // field from; else null.
  Value* handed_field(size_t slot, std::string_view field) const {
    if (&cells_[slot] != fields_cell_) return nullptr;
    for (const std::string& handed : *handed_fields_)
      if (handed == field) return fields_cell_;
    return nullptr;
  }
  const std::shared_ptr<const RowKeys>& keys() const { return keys_; }

 private:
  std::shared_ptr<const RowKeys> keys_;
  std::vector<Value> cells_;
  Value* handed_over_ = nullptr;
  Value* fields_cell_ = nullptr;
  const std::vector<std::string>* handed_fields_ = nullptr;
};

}  // namespace zelk::eval

namespace zelk::eval {
// The key a column reference reads: its name in lower case (Unicode).
std::string row_key(std::string_view column_name);
// Whether the name is its own key (lower-case ASCII), so it can be looked
// up as written.
bool is_row_key(std::string_view column_name);
}  // namespace zelk::eval
