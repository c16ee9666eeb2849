// The process-wide cache of recent reads. An entry's key is the file's path
// (with the current folder for a relative path), the sheet asked for, and the
// file's modification time and size; a changed file gets a new key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/readers/cells.h"

namespace zelk::tabular {

struct CacheKey {
  std::string folder;  // the current folder when `path` is relative, else ""
  std::string path;    // exactly as the caller gave it: data.csv and ./data.csv differ
  std::optional<std::string> sheet;
  std::int64_t mtime_seconds = 0;
  std::uint32_t mtime_nanos = 0;
  std::uint64_t size = 0;

  bool operator==(const CacheKey&) const = default;
  bool same_file(const CacheKey& other) const {
    return folder == other.folder && path == other.path && sheet == other.sheet;
  }
};

// The key of the file now at `path`, or none when its metadata can't be read.
std::optional<CacheKey> cache_key(const std::string& path, const std::optional<std::string>& sheet);

// The entry with exactly this key, if any; a hit leaves the entry's place alone.
SharedCells cache_find(const CacheKey& key);

// Drops every entry of the same path and sheet, evicts the oldest entry when
// the cache is full, and appends this one.
void cache_insert(CacheKey key, SharedCells cells);

// For tests: the number of entries, and emptying the cache.
std::size_t cache_size();
void cache_clear();

}  // namespace zelk::tabular
