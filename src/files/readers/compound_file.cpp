// Reading streams out of a compound file; see compound_file.h. Every sector
// number read from the file is checked against the file's size and every chain
// is walked with a record of the sectors seen, so a damaged table fails the read
// instead of looping or reading past the end.
#include "files/readers/compound_file.h"

#include <algorithm>
#include <limits>

#include "files/readers/little_endian.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/utf16_text.h"

namespace zelk::tabular {

namespace {

// Opens a compound file held in memory and copies named streams out of it. The constructor checks
// the header, loads the sector allocation table, then reads the directory along with the mini
// stream and its table. That order is fixed, because the directory is itself a chain followed
// through fat_. Afterwards read_stream finds an entry by name and read_chain joins its sectors,
// taking them from the mini stream or from the file.
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint32_t kHeaderFatSlots = 109;
// Passed as a size, this makes read_chain run to the end-of-chain mark, for the tables whose byte
// length is not known beforehand.
constexpr std::uint64_t kWholeChain = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

[[noreturn]] void fail(std::string text) { throw WorkbookError{std::move(text)}; }

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

void CompoundFile::check_header(std::string_view head) {
  if (head.size() < kHeaderBytes || head.substr(0, 8) != kSignature) {
    fail("not an xls workbook (no compound-file header)");
  }
  const std::uint16_t major = le_u16(head, 0x1A);
  const std::uint16_t shift = le_u16(head, 0x1E);
  // Shift 9 means 512-byte sectors and shift 12 means 4096. The last field is the mini sector
  // shift, and 6 matches the 64 bytes of kMiniSectorSize.
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || le_u16(head, 0x20) != 6) {
    fail("the compound file's sector sizes are damaged");
  }
}

CompoundFile::CompoundFile(std::string_view bytes) : bytes_(bytes) {
  check_header(bytes);
  const std::uint16_t major = le_u16(bytes, 0x1A);
  const std::uint16_t shift = le_u16(bytes, 0x1E);
  version3_ = major == 3;
  sector_size_ = 1u << shift;
  // Keeps the subtraction below from wrapping. A file of 1300 bytes with 512-byte sectors then
  // counts 1299 / 512 = 2 sectors after the header, the second holding 276 bytes.
  if (bytes.size() < sector_size_) fail("the compound file is truncated");
  // Sector n starts at (n + 1) * sector size; a short last sector still counts.
  sector_count_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>((bytes.size() - sector_size_ + sector_size_ - 1) / sector_size_, kEndOfChain - 1));
  mini_cutoff_ = le_u32(bytes, 0x38);
  read_fat();
  read_directory();
}

// The last sector may come back short, so a caller that needs a full one checks the size itself.
// The index is widened before 1 is added, so the start cannot wrap.
std::string_view CompoundFile::sector(std::uint32_t index) const {
  const std::uint64_t start = (static_cast<std::uint64_t>(index) + 1) * sector_size_;
  if (index >= sector_count_ || start >= bytes_.size()) fail("a compound-file sector lies past the end of the file");
  return bytes_.substr(start, sector_size_);
}

void CompoundFile::read_fat() {
  const std::uint32_t fat_sectors = le_u32(bytes_, 0x2C);
  const std::uint32_t per_sector = sector_size_ / 4;
  // Bounds the lists built below by the real file size, whatever count the header claims.
  if (fat_sectors > sector_count_) fail("the compound file's allocation table is larger than the file");

  std::vector<std::uint32_t> fat_list;
  for (std::uint32_t i = 0; i < kHeaderFatSlots && fat_list.size() < fat_sectors; ++i) {
    fat_list.push_back(le_u32(bytes_, 0x4C + 4 * i));
  }
  // Further FAT sector numbers sit in a chain of DIFAT sectors, each ending
  // with the number of the next one.
  std::uint32_t difat = le_u32(bytes_, 0x44);
  std::vector<bool> seen(sector_count_, false);
  while (fat_list.size() < fat_sectors && difat != kEndOfChain && difat != kFreeSector) {
    if (difat >= sector_count_) fail("a compound-file sector lies past the end of the file");
    if (seen[difat]) fail("the compound file's DIFAT chain loops");
    seen[difat] = true;
    const std::string_view s = sector(difat);
    if (s.size() < sector_size_) fail("the compound file is truncated");
    // The last slot is the link to the next DIFAT sector, not a FAT sector number, so a 512-byte
    // sector gives 127 numbers.
    for (std::uint32_t i = 0; i + 1 < per_sector && fat_list.size() < fat_sectors; ++i) {
      fat_list.push_back(le_u32(s, 4 * i));
    }
    difat = le_u32(s, 4 * (per_sector - 1));
  }
  if (fat_list.size() < fat_sectors) fail("the compound file's allocation table is incomplete");

  fat_.reserve(static_cast<std::size_t>(fat_list.size()) * per_sector);
  // The order of fat_list matters: fat_[n] is the sector that follows sector n. With 128 slots a
  // sector, the link of sector 130 is slot 2 of the second FAT sector.
  for (std::uint32_t index : fat_list) {
    const std::string_view s = sector(index);
    if (s.size() < sector_size_) fail("the compound file is truncated");
    for (std::uint32_t i = 0; i < per_sector; ++i) fat_.push_back(le_u32(s, 4 * i));
  }
}

void CompoundFile::read_directory() {
  const std::string directory = read_chain(fat_, le_u32(bytes_, 0x30), kWholeChain, false);
  const std::size_t count = directory.size() / kEntrySize;
  if (count == 0) fail("the compound file has no directory");
  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view raw = std::string_view(directory).substr(i * kEntrySize, kEntrySize);
    Entry& e = entries_[i];
    // The stored length counts a two-byte terminator, dropped below: a four-letter name has length
    // 10 and keeps 8 bytes. The clamp holds a damaged length to the 64-byte name field.
    const std::uint16_t name_bytes = std::min<std::uint16_t>(le_u16(raw, 64), 64);
    std::string name;
    append_utf16le(name, raw.substr(0, name_bytes >= 2 ? name_bytes - 2 : 0));
    e.name = lower_ascii(std::move(name));
    e.type = le_u8(raw, 66);
    e.left = le_u32(raw, 68);
    e.right = le_u32(raw, 72);
    e.child = le_u32(raw, 76);
    e.start = le_u32(raw, 116);
    // In version 3 files only the low 32 bits of the size count; the upper half may hold
    // leftovers.
    e.size = version3_ ? le_u32(raw, 120) : le_u64(raw, 120);
  }
  if (entries_[0].type != kRootEntry) fail("the compound file has no root entry");

  // The mini stream is the root entry's own stream; its allocation table
  // is an ordinary chain of sectors.
  const std::uint32_t mini_fat_start = le_u32(bytes_, 0x3C);
  if (mini_fat_start != kEndOfChain && mini_fat_start != kFreeSector) {
    const std::string table = read_chain(fat_, mini_fat_start, kWholeChain, false);
    mini_fat_.reserve(table.size() / 4);
    for (std::size_t i = 0; i + 4 <= table.size(); i += 4) mini_fat_.push_back(le_u32(table, i));
    // read_chain takes mini sectors from this string, so it must be filled before a small stream
    // is read.
    if (entries_[0].size > 0) mini_stream_ = read_chain(fat_, entries_[0].start, entries_[0].size, false);
  }
}

std::string CompoundFile::read_chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                     std::uint64_t size, bool mini) const {
  const std::uint32_t unit = mini ? kMiniSectorSize : sector_size_;
  const std::uint64_t available = mini ? mini_stream_.size() : bytes_.size();
  std::string out;
  // Capped by the bytes that exist, so a damaged size cannot ask for a huge allocation.
  if (size != kWholeChain) out.reserve(static_cast<std::size_t>(std::min(size, available)));
  std::vector<bool> seen(table.size(), false);
  std::uint32_t current = start;
  // A size of 0 returns an empty string without looking at start. With a known size the walk stops
  // once enough bytes are in, and later links are not followed.
  while (size == kWholeChain || out.size() < size) {
    if (current == kEndOfChain && size == kWholeChain) break;
    if (current == kEndOfChain) fail("a compound-file stream is shorter than its size");
    if (current >= table.size()) fail("a compound-file sector lies past the end of the file");
    if (seen[current]) fail("a compound-file sector chain loops");
    seen[current] = true;
    std::string_view data;
    if (mini) {
      const std::uint64_t at = static_cast<std::uint64_t>(current) * kMiniSectorSize;
      if (at >= mini_stream_.size()) fail("a compound-file sector lies past the end of the file");
      data = std::string_view(mini_stream_).substr(at, kMiniSectorSize);
    } else {
      data = sector(current);
    }
    // A stream of 1000 bytes in 512-byte sectors takes 512 and then 488. Only the wanted part must
    // be present, so a short last sector is fine when the stream ends inside it; a whole-chain
    // read needs full sectors.
    const std::uint64_t wanted = size == kWholeChain ? unit : std::min<std::uint64_t>(unit, size - out.size());
    if (data.size() < wanted) fail("the compound file is truncated");
    out.append(data.substr(0, wanted));
    current = table[current];
  }
  return out;
}

// Names match without regard to ASCII case, as both sides are lower-cased. Children of nested
// storages are not searched, and a name that is not found gives nullopt rather than an error.
std::optional<std::string> CompoundFile::read_stream(std::string_view name) const {
  const std::string wanted = lower_ascii(std::string(name));
  // Walk the root storage's tree of children; a record of the entries seen
  // keeps a damaged tree from looping.
  std::vector<bool> seen(entries_.size(), false);
  // An explicit stack keeps a deep, lopsided tree from exhausting the call stack. Both siblings
  // are visited without relying on the tree's sort order, so a misordered tree still yields its
  // streams.
  std::vector<std::uint32_t> pending{entries_[0].child};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    if (id == kNoEntry) continue;
    // Reaching an entry a second time counts as damage, even by two separate paths.
    if (id >= entries_.size() || seen[id]) fail("the compound file's directory is damaged");
    seen[id] = true;
    const Entry& e = entries_[id];
    if (e.type == kStreamEntry && e.name == wanted) {
      // The comparison is strict: a stream of exactly mini_cutoff_ bytes lies in ordinary sectors.
      // The start number means a different place in each case, so table and flag must be switched
      // together.
      if (e.size < mini_cutoff_) return read_chain(mini_fat_, e.start, e.size, true);
      return read_chain(fat_, e.start, e.size, false);
    }
    pending.push_back(e.left);
    pending.push_back(e.right);
  }
  return std::nullopt;
}

}  // namespace zelk::tabular
