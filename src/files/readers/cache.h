// The process-wide cache of recent reads. An entry's key is the stamp of
// the file its read read (beneath::FileStamp: device and inode, size,
// modification and change time), the sheet asked for and the reader the
// file's name picks: a changed file gets a new key, and a file is one key
// however its path is written (./data.csv, a//data.csv, a link to it, a
// relative path from any folder). The stamp is the one the read's own open
// noted (beneath::NotedReads), never one looked up by the name before it:
// a link retargeted in between keeps nothing under the other file's key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/beneath/noted_reads.h"
#include "files/readers/cells.h"

namespace zelk::tabular {

struct CacheKey {
  // The path as the caller gave it, for what is told about the file; no
  // part of what the key matches.
  std::string path;
  // The sheet asked for, in ASCII lower case: sheets are chosen by their
  // names in any case.
  std::optional<std::string> sheet;
  // The name's extension in lower case, which picks the reader (a link
  // named .tsv to a .csv file reads otherwise).
  std::string kind;
  beneath::FileStamp file;

  // This version of that file read the same way.
  bool operator==(const CacheKey& other) const { return same_file(other) && file == other.file; }
  // The same file (any version of it) read the same way.
  bool same_file(const CacheKey& other) const {
    return file.same_file(other.file) && sheet == other.sheet && kind == other.kind;
  }
  // What this key's entry puts out of a list: any version of the same
  // file, and what was kept under the same path as written, which names
  // another file now (one renamed over it, or deleted) whose entry no
  // one would ask for again.
  bool replaces(const CacheKey& older) const {
    return same_file(older) || (path == older.path && sheet == older.sheet && kind == older.kind);
  }
};

// A short list of what was kept per file, oldest first, behind one lock
// held only to scan or change the list, never while a file is read. An
// `Entry` has a `key`.
template <class Entry>
class FileKeyedList {
 public:
  // `scan(entries)` under the lock; gives what it gives.
  template <class Scan>
  auto scan(Scan&& scan) {
    std::lock_guard guard(lock_);
    return scan(entries_);
  }

  // Drops every entry `entry` replaces (CacheKey::replaces, unless the
  // Entry says otherwise with `replaces`), and the oldest while `capacity`
  // are held, then appends `entry`. An Entry that tells its size (`bytes()`, which must not change while it is held) is
  // bounded by `byte_capacity` too: the oldest go while the entries and
  // the new one would hold more. What was dropped is freed after the lock
  // is released (`dropped` outlives `guard`).
  // An entry larger than `byte_capacity` alone is not kept, but still puts
  // out what it replaces.
  void insert(Entry entry, std::size_t capacity, std::size_t byte_capacity = SIZE_MAX) {
    std::vector<Entry> dropped;
    std::lock_guard guard(lock_);
    const auto replaced = [&](const Entry& kept) {
      if constexpr (requires { entry.replaces(kept); })
        return entry.replaces(kept);
      else
        return entry.key.replaces(kept.key);
    };
    auto stale = std::stable_partition(entries_.begin(), entries_.end(),
                                       [&](const Entry& kept) { return !replaced(kept); });
    std::move(stale, entries_.end(), std::back_inserter(dropped));
    entries_.erase(stale, entries_.end());
    for (const Entry& gone : dropped) bytes_ -= bytes_of(gone);
    const std::size_t added = bytes_of(entry);
    if (added > byte_capacity) {
      dropped.push_back(std::move(entry));
      return;
    }
    size_t oldest = 0;
    while (oldest < entries_.size() &&
           (entries_.size() - oldest >= capacity || bytes_ + added > byte_capacity)) {
      bytes_ -= bytes_of(entries_[oldest]);
      dropped.push_back(std::move(entries_[oldest++]));
    }
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(oldest));
    bytes_ += added;
    entries_.push_back(std::move(entry));
  }

  // Empties the list, freeing what it held after the lock is released.
  void clear() {
    std::vector<Entry> all;
    std::lock_guard guard(lock_);
    all.swap(entries_);
    bytes_ = 0;
  }

  // What the entries hold, for an Entry that tells its size.
  std::size_t bytes() {
    std::lock_guard guard(lock_);
    return bytes_;
  }

 private:
  static std::size_t bytes_of(const Entry& entry) {
    if constexpr (requires { entry.bytes(); })
      return entry.bytes();
    else
      return 0;
  }

  std::mutex lock_;
  std::vector<Entry> entries_;
  std::size_t bytes_ = 0;
};

// The key to look up what is kept of the file now at `path`, or none when
// its metadata can't be read. Nothing is kept under it.
std::optional<CacheKey> cache_key(const std::string& path, const std::optional<std::string>& sheet);
// The key of what was made of `reads` (those noted meanwhile, by a
// beneath::NotedReads) when they read one version of one file, the file
// the reads opened: what is kept of them is kept under it. None
// otherwise, and then nothing is kept of them.
std::optional<CacheKey> read_key(std::string path, const std::optional<std::string>& sheet,
                                 const std::vector<beneath::NotedRead>& reads);

// The entry with exactly this key, if any; a hit leaves the entry's place
// alone, and is noted as a read of the file (beneath::note_read).
SharedCells cache_find(const CacheKey& key);

// Drops every entry this one replaces (CacheKey::replaces), evicts the oldest entries
// while the cache holds kCacheEntries or the new one would bring it past
// kCacheBytes, and appends this one; a read larger than kCacheBytes alone is
// not kept.
void cache_insert(CacheKey key, SharedCells cells);

// For tests: the number of entries, what they hold, and emptying the cache.
std::size_t cache_size();
std::size_t cache_bytes();
void cache_clear();

}  // namespace zelk::tabular
