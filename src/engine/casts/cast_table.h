// The cast table: every conversion the cast syntax offers is one row, keyed
// by the source type's display name and the lower-case target name, giving
// the cast's result type and the converter that performs it. Built once on
// first use, read-only afterwards; a key without a row is a cast that does
// not exist.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/casts/value_converters.h"
#include "engine/values/type.h"

namespace zelk::ops {

// A converter shared by reference count, so a caller may keep it after the
// lookup.
using Converter = std::shared_ptr<const ConvertFn>;

struct CastRule {
  values::Type result;  // a flat type
  Converter converter;
};

class CastTable {
 public:
  // The row under (source type name, target name), or null.
  const CastRule* find(std::string_view source, std::string_view target) const;
  size_t size() const { return rows_.size(); }

  // Only while the table is built: a key already present gets the new row.
  void insert(std::string_view source, std::string_view target, CastRule rule);

 private:
  struct Key {
    std::string source;
    std::string target;
  };
  struct KeyView {
    std::string_view source;
    std::string_view target;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(KeyView k) const;
    size_t operator()(const Key& k) const { return (*this)(KeyView{k.source, k.target}); }
  };
  struct Equal {
    using is_transparent = void;
    static KeyView view(KeyView k) { return k; }
    static KeyView view(const Key& k) { return {k.source, k.target}; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return view(a).source == view(b).source && view(a).target == view(b).target;
    }
  };
  std::unordered_map<Key, CastRule, Hash, Equal> rows_;
};

// The process-wide table, built completely by the first call.
const CastTable& cast_rules();

// The row for a cast, or null: a shorthand for cast_rules().find(...).
inline const CastRule* find_cast(std::string_view source, std::string_view target) {
  return cast_rules().find(source, target);
}

// Adds one row to a table being built, its result a flat type of that name.
void register_cast(CastTable& table, std::string_view source, std::string_view target, std::string_view result,
                   ConvertFn converter);

}  // namespace zelk::ops
