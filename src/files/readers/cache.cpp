// CACHE: at most kCacheEntries reads holding at most kCacheBytes together,
// in insertion order, in a FileKeyedList.
#include "files/readers/cache.h"

#include <utility>

#include "files/readers/limits.h"
#include "files/readers/readers.h"

namespace zelk::tabular {
namespace {

// Keeps finished reads and finds them again by file stamp, sheet and extension. A lookup stamps
// the file on disk through cache_key and hands the key to cache_find; the key to insert under
// comes from read_key, built from the stamps the read itself noted. Both go through key_of, so the
// two keys can compare equal.
struct Entry {
  CacheKey key;
  SharedCells cells;
  std::size_t bytes() const { return cells->bytes(); }
};

FileKeyedList<Entry>& cache() {
  static FileKeyedList<Entry> instance;
  return instance;
}

// An absent sheet stays absent, distinct from a named one. Bytes outside A to Z pass unchanged.
std::optional<std::string> lower_case(const std::optional<std::string>& sheet) {
  if (!sheet) return std::nullopt;
  std::string lower = *sheet;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

CacheKey key_of(std::string path, const std::optional<std::string>& sheet, const beneath::FileStamp& file) {
  CacheKey key;
  key.sheet = lower_case(sheet);
  // Must come before the move below, which empties path.
  key.kind = extension_of(path);
  key.path = std::move(path);
  key.file = file;
  return key;
}

}  // namespace

std::optional<CacheKey> cache_key(const std::string& path, const std::optional<std::string>& sheet) {
  const std::optional<beneath::FileStamp> file = beneath::stamp_at(path);
  if (!file) return std::nullopt;
  return key_of(path, sheet, *file);
}

std::optional<CacheKey> read_key(std::string path, const std::optional<std::string>& sheet,
                                 const std::vector<beneath::NotedRead>& reads) {
  const std::optional<beneath::FileStamp> file = beneath::only_file(reads);
  if (!file) return std::nullopt;
  return key_of(std::move(path), sheet, *file);
}

SharedCells cache_find(const CacheKey& key) {
  // The lambda returns a shared pointer, so the cells outlive an eviction that follows the unlock.
  SharedCells hit = cache().scan([&](const std::vector<Entry>& entries) -> SharedCells {
    for (const auto& entry : entries)
      if (entry.key == key) return entry.cells;
    return nullptr;
  });
  // A hit opens no file, so the read is noted here.
  if (hit) beneath::note_read(key.path, key.file);
  return hit;
}

void cache_insert(CacheKey key, SharedCells cells) {
  cache().insert(Entry{std::move(key), std::move(cells)}, kCacheEntries, kCacheBytes);
}

std::size_t cache_size() {
  return cache().scan([](const std::vector<Entry>& entries) { return entries.size(); });
}

std::size_t cache_bytes() { return cache().bytes(); }

void cache_clear() { cache().clear(); }

}  // namespace zelk::tabular
