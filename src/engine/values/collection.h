// The collection and record payloads of Value: arrays, matrices, columns,
// tables, struct and enum values, function values and lazy sequences.
// Their checked constructors come with the collection operations; these are
// the records themselves, with fields in their declared order (the order of
// their debug texts).
//
// value.h defines Value and then includes this file; including this file
// first goes through value.h, so the records always see a complete Value.
#include "engine/values/value.h"

#ifndef ZELK_ENGINE_VALUES_COLLECTION_H
#define ZELK_ENGINE_VALUES_COLLECTION_H

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/values/column_store.h"
#include "engine/values/styles.h"
#include "engine/values/type.h"

namespace zelk::eval {
struct FunctionSpec;
}

namespace zelk::values {

// Function specs are shared, never copied, and compared by identity.
using FunctionSpecRef = std::shared_ptr<const eval::FunctionSpec>;

struct Array {
  std::vector<Value> values;
  Type element_type;

  // Checked: every value accepted by the element type ("Expected {}, got {}."),
  // or settled into it (settled_as).
  static Array make(std::vector<Value> values, Type element_type);
  // The values moved to the end, checked as make checks them: nothing is
  // added when one is refused. The list grows by doubling, so an array
  // grown one element at a time costs linear time.
  void append(std::span<Value> more);
};

// An array that knows no element type of its own, an empty one whose
// element type is blank (a map or filter over nothing), takes whichever
// type it is put among, at any depth. This is the value given the element
// types `want` has where its arrays know none, and struct fields, the cells
// of a column and the columns of a table (by name) likewise; an array
// settles when every value it holds is accepted or settles in turn. The value itself when `want` accepts it; none when it does not fit
// even so. Array::make, Column::make and Matrix::make settle what they
// hold into their element type, so a value read back out has that type.
std::optional<Value> settled_as(const Value& value, const Type& want);

// Whether a type shows an array that knows no element type of its own,
// array{blank}, anywhere in it (element types, struct fields, union
// members): the type of a value that may settle into a sibling's type. The
// columns of a table or column type are its own business and not looked at.
bool shows_untyped_array(const Type& type);

// Whether the value holds such an array: an empty array of element type
// blank, or an array, column, table or struct whose types show one. Told
// from element types, schemas and fields, without building the value's
// type, so a boundary asks it of every value it passes.
bool holds_untyped_array(const Value& value);

// The value given the types a declared type (a result, parameter, field or
// column type) has where its arrays know none, tables' and columns' cells
// included; the value as it is when it holds no such array or does not fit
// even so.
Value settled_into(Value value, const Type& declared);

// Gives the value the type the check proved for it (or a boundary declares)
// where the value holds a narrower one of its own: an array, column, matrix
// or lazy sequence whose element type `proved` accepts (int where the check
// proved int | error, anything when it holds no element), a table's columns
// likewise by their schema, and the same at every depth (elements, cells and
// struct fields whose types show arrays, columns or tables of their own).
// The value is laid out as the type says, too: a table's columns in the
// order a closed table type names them (the type takes them by name in any
// order; whoever reads the table by the type reads its columns by
// position), and an int as a decimal where the type has decimal (plain or
// with blank or errors), at every depth. A value that fits `proved` neither
// as it is nor so is left as it is; so is one the proved type already
// describes, at the cost of comparing types.
void adopt_proved_type(Value& value, const Type& proved);

// Whether a value of the type may hold element, column or field types of
// its own narrower than the type says: arrays, columns, matrices, lazy
// sequences and tables, and unions and structs holding one.
bool shows_inner_types(const Type& type);

// All rows have the same length. The element type comes first.
struct Matrix {
  Type element_type;
  std::vector<std::vector<Value>> rows;

  // Checked: rows of one length first, then every value's type.
  static Matrix make(Type element_type, std::vector<std::vector<Value>> rows);
};

struct Column {
  std::string name;
  std::vector<Value> values;
  Type element_type;

  // Checked like Array::make; the name is kept as given.
  static Column make(std::string name, std::vector<Value> values, Type element_type);
};

// A schema entry: column name and type.
using SchemaEntry = std::pair<std::string, Type>;

// One column store per schema entry, all of one length (the row count).
// Tables that keep a column of another table share its store.
struct Table {
  std::vector<SchemaEntry> schema;
  std::vector<ColumnStore> columns;
  Rules rules;

  // Checked: columns of one length, one per schema entry; empty rules. The
  // cells are not checked against the schema.
  static Table make(std::vector<SchemaEntry> schema, std::vector<ColumnStore> columns);
  // The same from plain cell lists, which move into fresh stores.
  template <class Lists>
    requires std::same_as<std::remove_cvref_t<Lists>, std::vector<std::vector<Value>>>
  static Table make(std::vector<SchemaEntry> schema, Lists&& lists) {
    std::vector<ColumnStore> columns;
    columns.reserve(lists.size());
    for (auto& cells : lists) {
      if constexpr (std::is_lvalue_reference_v<Lists>)
        columns.emplace_back(cells);
      else
        columns.emplace_back(std::move(cells));
    }
    return make(std::move(schema), std::move(columns));
  }
  // The table with its rules replaced by those of `rules` that apply to its
  // schema (Rules::for_schema).
  static Table with_rules(Table table, const Rules& rules);
  // The length of the first column; 0 without columns.
  uint64_t row_count() const { return columns.empty() ? 0 : columns.front().size(); }
  // What its columns hold in memory (ColumnStore::held_bytes), a store two
  // columns share counted for each.
  size_t held_bytes() const;
};

// The table with each column that shows an array knowing no element type
// given the type of the namesake column (any case) of `schema` that shows
// none, where its cells settle into it; the other columns are shared as
// they are. Tables put together so take each other's types.
Table settled_columns(const Table& table, std::span<const SchemaEntry> schema);

// The normal form of a column name from a user or a file: letters and digits
// lower-cased, every run of other characters one "_", none at either end.
std::string to_snake_case(std::string_view text);

struct StructValue {
  std::string type_name;
  std::vector<std::pair<std::string, Value>> fields;  // in declaration order
};

struct EnumValue {
  std::string type_name;  // the enum or error-set name
  std::string variant;
  uint64_t ordinal = 0;  // the variant's index in its declaration
  bool error_set = false;
};

struct FunctionValue {
  Type type;  // the function's type
  FunctionSpecRef spec;
};

// One pending stage of a lazy sequence: a filter keeps the element when the
// function yields true; a map replaces it by the function's result.
struct LazyTransform {
  Type type;  // the stage's result type
  FunctionSpecRef spec;
  bool filter = false;
};

// An integer sequence produced on demand: start, start + step, ... stopping
// before `end` (absent = endless), with stages still to apply.
struct LazySequence {
  int64_t start = 0;
  int64_t step = 1;
  std::optional<int64_t> end;
  Type element_type;  // the element type after all stages
  std::vector<LazyTransform> transforms;
};

}  // namespace zelk::values

#endif  // ZELK_ENGINE_VALUES_COLLECTION_H
