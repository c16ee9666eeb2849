// File stamps and the scopes that note a thread's reads, linked through
// the scopes themselves: no per-thread object to outlive, since work set
// aside is abandoned as its thread ends, when others may be gone already.
#include "engine/beneath/noted_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace zelk::beneath {

namespace {

// The innermost scope living on this thread.
constinit thread_local NotedReads* t_innermost = nullptr;

}  // namespace

FileStamp stamp_from(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),         static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::uint32_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
          static_cast<std::uint32_t>(info.st_ctim.tv_nsec)};
}

std::optional<FileStamp> stamp_at(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return stamp_from(info);
}

NotedReads::NotedReads() : below_(t_innermost) { t_innermost = this; }

NotedReads::~NotedReads() { t_innermost = below_; }

std::optional<FileStamp> only_file(const std::vector<NotedRead>& reads) {
  if (reads.empty() || !reads.front().stamp) return std::nullopt;
  for (const NotedRead& read : reads)
    if (read.stamp != reads.front().stamp) return std::nullopt;
  return reads.front().stamp;
}

bool still_read(const std::vector<NotedRead>& reads) {
  return std::all_of(reads.begin(), reads.end(), [](const NotedRead& read) { return stamp_at(read.path) == read.stamp; });
}

NotedReads* NotedReads::exchange_innermost(NotedReads* innermost) { return std::exchange(t_innermost, innermost); }

void note_read(std::string_view path, const std::optional<FileStamp>& stamp) {
  for (NotedReads* scope = t_innermost; scope != nullptr; scope = scope->below_) {
    const auto same = [&](const NotedRead& read) { return read.stamp == stamp && read.path == path; };
    if (std::none_of(scope->reads_.begin(), scope->reads_.end(), same)) scope->reads_.push_back({std::string(path), stamp});
  }
}

}  // namespace zelk::beneath
