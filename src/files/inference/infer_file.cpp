// The reports of a file, read through the cell cache. Reports are remembered
// with the cache's entry: while the cache hands out the same cells for the
// same declared columns, the editor's repeated checks infer nothing again.
#include <algorithm>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <utility>

#include "engine/formatting/format.h"
#include "files/inference/inference.h"
#include "files/inference/limits.h"
#include "files/readers/cells.h"

namespace zelk::csv_inference {
namespace {

using Reports = std::vector<ColumnReport>;

// An entry is keyed by the identity of the cells object, not by path. The weak pointer does not
// keep the cells alive, and `declared` is a copy because the caller's span may not outlive the
// call.
struct Remembered {
  std::weak_ptr<const tabular::Cells> cells;  // gone when the cache drops its entry
  std::vector<DeclaredColumn> declared;
  std::shared_ptr<const Reports> reports;
};

struct Memory {
  std::mutex lock;
  std::vector<Remembered> entries;  // oldest first
};

Memory& memory() {
  static Memory instance;
  return instance;
}

// Order counts: the same columns declared in another order are a different key. The four-iterator
// form also makes lists of unequal length differ.
bool same_declared(std::span<const DeclaredColumn> a, std::span<const DeclaredColumn> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// `cells` must not be null, since an expired entry locks to null and would then match. The shared
// pointer returned keeps the reports alive if another thread drops the entry after the lock is
// released.
std::shared_ptr<const Reports> recall(const tabular::SharedCells& cells, std::span<const DeclaredColumn> declared) {
  auto& m = memory();
  std::lock_guard guard(m.lock);
  for (const Remembered& entry : m.entries)
    if (entry.cells.lock() == cells && same_declared(entry.declared, declared)) return entry.reports;
  return nullptr;
}

void remember(const tabular::SharedCells& cells, std::span<const DeclaredColumn> declared,
              std::shared_ptr<const Reports> reports) {
  auto& m = memory();
  std::lock_guard guard(m.lock);
  // Expired entries go first, so that a dead one does not cost a live one its place below.
  std::erase_if(m.entries, [](const Remembered& entry) { return entry.cells.expired(); });
  // `recall` does not reorder entries, so the oldest added goes, however recently it was used:
  // with 8 live entries, a ninth drops the first.
  if (m.entries.size() >= kRememberedReports) m.entries.erase(m.entries.begin());
  m.entries.push_back(Remembered{cells, {declared.begin(), declared.end()}, std::move(reports)});
}

}  // namespace

std::vector<ColumnReport> infer_file(const std::string& path, const std::optional<std::string>& sheet,
                                     std::span<const DeclaredColumn> declared) {
  tabular::SharedCells cells;
  try {
    cells = tabular::read_cells(path, sheet);
  } catch (tabular::ReadError& error) {
    throw InferenceError{std::move(error.text)};
  }
  if (auto known = recall(cells, declared)) return *known;
  // The lock is not held while inferring, so other files' lookups do not wait. If `infer_cells`
  // throws, nothing is remembered and the next call tries again.
  auto reports = std::make_shared<const Reports>(infer_cells(path, *cells, declared));
  remember(cells, declared, reports);
  return *reports;
}

FirstReports infer_file_start(const std::string& path, const std::optional<std::string>& sheet,
                              std::span<const DeclaredColumn> declared) {
  tabular::FirstCells first;
  try {
    first = tabular::read_first_cells(path, sheet, kInferenceBytes);
  } catch (tabular::ReadError& error) {
    throw InferenceError{std::move(error.text)};
  }
  FirstReports out{first.cells->headers, {}};
  if (first.whole) {
    if (auto known = recall(first.cells, declared)) {
      out.reports = *known;
      return out;
    }
    auto reports = std::make_shared<const Reports>(infer_cells(path, *first.cells, declared));
    remember(first.cells, declared, reports);
    out.reports = *reports;
    return out;
  }
  // Reports of a part are not remembered, so each call infers them again.
  out.reports = infer_cells(path, *first.cells, declared);
  const std::string part = fmt::format("; from the first {} rows of a file over {} bytes",
                                       values::format_with_commas(static_cast<int64_t>(first.cells->row_count())),
                                       values::format_with_commas(static_cast<int64_t>(kInferenceBytes)));
  // Declared columns were not judged from the rows read, so their reason stays bare. An inferred
  // one ends, for 1,200 rows, in "; from the first 1,200 rows of a file over 4,194,304 bytes".
  const std::string declared_reason = declared_report({}, {}).reason;
  for (ColumnReport& report : out.reports)
    if (report.reason != declared_reason) report.reason += part;
  return out;
}

std::vector<ColumnReport> infer_csv(const std::string& path, std::span<const DeclaredColumn> declared) {
  return infer_file(path, std::nullopt, declared);
}

}  // namespace zelk::csv_inference
