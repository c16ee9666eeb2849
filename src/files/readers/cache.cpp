// CACHE: at most kCacheEntries reads in insertion order behind one lock that is
// held only while scanning or inserting, never while a file is read.
#include "files/readers/cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "files/readers/limits.h"

namespace zelk::tabular {
namespace {

struct Entry {
  CacheKey key;
  SharedCells cells;
};

struct Cache {
  std::mutex lock;
  std::vector<Entry> entries;  // oldest first
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

std::optional<CacheKey> cache_key(const std::string& path, const std::optional<std::string>& sheet) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  CacheKey key;
  // A relative path names a different file after the current folder changes
  // (another project opened), even when time and size happen to agree.
  if (!path.empty() && path.front() != '/') {
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    key.folder = folder.string();
  }
  key.path = path;
  key.sheet = sheet;
  key.mtime_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  key.mtime_nanos = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  key.size = static_cast<std::uint64_t>(info.st_size);
  return key;
}

SharedCells cache_find(const CacheKey& key) {
  auto& c = cache();
  std::lock_guard guard(c.lock);
  for (const auto& entry : c.entries)
    if (entry.key == key) return entry.cells;
  return nullptr;
}

void cache_insert(CacheKey key, SharedCells cells) {
  std::vector<Entry> dropped;  // freed after the lock is released
  auto& c = cache();
  std::lock_guard guard(c.lock);
  auto stale = std::stable_partition(c.entries.begin(), c.entries.end(),
                                     [&](const Entry& entry) { return !entry.key.same_file(key); });
  std::move(stale, c.entries.end(), std::back_inserter(dropped));
  c.entries.erase(stale, c.entries.end());
  if (c.entries.size() >= kCacheEntries) {
    dropped.push_back(std::move(c.entries.front()));
    c.entries.erase(c.entries.begin());
  }
  c.entries.push_back(Entry{std::move(key), std::move(cells)});
}

std::size_t cache_size() {
  auto& c = cache();
  std::lock_guard guard(c.lock);
  return c.entries.size();
}

void cache_clear() {
  auto& c = cache();
  std::lock_guard guard(c.lock);
  c.entries.clear();
}

}  // namespace zelk::tabular
