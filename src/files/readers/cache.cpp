// CACHE: at most kCacheEntries reads holding at most kCacheBytes together,
// in insertion order, in a FileKeyedList.
#include "files/readers/cache.h"

#include <sys/stat.h>

#include <utility>

#include "files/readers/limits.h"
#include "files/readers/readers.h"

namespace zelk::tabular {
namespace {

struct Entry {
  CacheKey key;
  SharedCells cells;
  std::size_t bytes() const { return cells->bytes(); }
};

FileKeyedList<Entry>& cache() {
  static FileKeyedList<Entry> instance;
  return instance;
}

std::optional<std::string> lower_case(const std::optional<std::string>& sheet) {
  if (!sheet) return std::nullopt;
  std::string lower = *sheet;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The file's identity, sizes and times into the key.
void stamp(CacheKey& key, const struct stat& info) {
  key.mtime_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  key.mtime_nanos = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  key.size = static_cast<std::uint64_t>(info.st_size);
  key.device = static_cast<std::uint64_t>(info.st_dev);
  key.inode = static_cast<std::uint64_t>(info.st_ino);
  key.ctime_seconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
  key.ctime_nanos = static_cast<std::uint32_t>(info.st_ctim.tv_nsec);
}

}  // namespace

std::optional<CacheKey> cache_key(const std::string& path, const std::optional<std::string>& sheet) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  CacheKey key;
  key.path = path;
  key.sheet = lower_case(sheet);
  key.kind = extension_of(path);
  stamp(key, info);
  return key;
}

std::optional<CacheKey> cache_key_at(int fd, std::string path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  CacheKey key;
  key.kind = extension_of(path);
  key.path = std::move(path);
  stamp(key, info);
  return key;
}

SharedCells cache_find(const CacheKey& key) {
  return cache().scan([&](const std::vector<Entry>& entries) -> SharedCells {
    for (const auto& entry : entries)
      if (entry.key == key) return entry.cells;
    return nullptr;
  });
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
