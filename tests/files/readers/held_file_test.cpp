// The readers that hold a file's bytes whole (delimited, JSON lines, xls)
// look at its size before they read any of it, at an xls file's header
// before the rest, and read the rest in pieces, asking the work's budget
// between them. Each is told by the bytes read, counted, never by time:
// the files are sparse, gigabytes that take no room on the disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "engine/beneath/beneath.h"
#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "files/readers/cache.h"
#include "files/readers/cells.h"
#include "files/readers/limits.h"
#include "files/readers/temp_folder.h"

namespace zelk::tabular {
namespace {

using testing_support::fixture;
using testing_support::TabularTest;

class HeldFileTest : public TabularTest {
 protected:
  // `start` at the beginning of a file of `size` bytes whose rest is a hole.
  std::string sparse(const std::string& name, const std::string& start, std::uint64_t size) {
    const std::string path = write(name, start);
    std::filesystem::resize_file(path, size);
    return path;
  }

  // What `read` threw (a reader's text or the budget's message), or "read",
  // and the bytes it read meanwhile.
  struct Outcome {
    std::string text = "read";
    std::uint64_t bytes = 0;
  };
  static Outcome outcome(const std::function<void()>& read) {
    Outcome out;
    const std::uint64_t before = beneath::bytes_read_here();
    try {
      read();
    } catch (const ReadError& e) {
      out.text = e.text;
    } catch (const values::ExpressionError& e) {
      out.text = e.message;
    }
    out.bytes = beneath::bytes_read_here() - before;
    return out;
  }
};

std::string xls_header() {
  std::ifstream in(fixture("people.xls"), std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  return head;
}

// A file past what a read may hold is refused by its size, nothing of it
// read; a first part of it read to learn its columns is not (it holds no
// more than it reads), and a 100 GB file costs the same look.
TEST_F(HeldFileTest, AFilePastTheBoundIsRefusedUnread) {
  constexpr std::uint64_t kOver = std::uint64_t{kMaxHeldFileBytes} + 1;
  const std::string refusal = ": the file is 1,073,741,825 bytes; a data file may have at most 1,073,741,824 bytes";
  struct Case {
    std::string name;
    std::string start;
  };
  const Case cases[] = {
      {"over.csv", "a,b\n1,2\n"},
      {"over.tsv", "a\tb\n1\t2\n"},
      {"over.jsonl", "{\"a\": 1}\n"},
      {"over.xls", xls_header()},
  };
  static_assert(kMaxHeldFileBytes == std::uint64_t{1} << 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = sparse(c.name, c.start, kOver);
    const Outcome whole = outcome([&] { read_cells(path); });
    EXPECT_EQ(whole.text, path + refusal);
    EXPECT_EQ(whole.bytes, 0u);
    EXPECT_EQ(cache_size(), 0u);
  }
  const std::string huge = sparse("huge.csv", "a,b\n1,2\n", std::uint64_t{100} << 30);
  const Outcome whole = outcome([&] { read_cells(huge); });
  EXPECT_EQ(whole.text, huge + ": the file is 107,374,182,400 bytes; a data file may have at most 1,073,741,824 bytes");
  EXPECT_EQ(whole.bytes, 0u);
  const Outcome first = outcome([&] { read_first_cells(huge, std::nullopt, 4096); });
  EXPECT_EQ(first.text, "read");
  EXPECT_LE(first.bytes, 4096u + 1);
}

// An xls file is no workbook unless its header says so, judged on the
// header's 512 bytes before the rest of the file is read or given room.
TEST_F(HeldFileTest, AnXlsHeaderIsLookedAtBeforeTheRest) {
  const std::string path = sparse("no_header.xls", "", std::uint64_t{512} << 20);
  const Outcome listed = outcome([&] { sheet_names(path); });
  EXPECT_EQ(listed.text, path + ": not an xls workbook (no compound-file header)");
  EXPECT_EQ(listed.bytes, 512u);
  const Outcome read = outcome([&] { read_cells(path); });
  EXPECT_EQ(read.text, listed.text);
  EXPECT_EQ(read.bytes, 512u);
}

// The rest is read in pieces, the budget asked between them: a stop asked
// of the work ends the read after the first piece (the head a look judges
// first, for a delimited file up to its longest header) instead of the
// half gigabyte.
TEST_F(HeldFileTest, TheRestIsReadInPiecesUnderTheBudget) {
  constexpr std::uint64_t kSize = std::uint64_t{512} << 20;
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
  const std::string paths[] = {
      sparse("rows.csv", "a,b\n1,2\n", kSize),
      sparse("rows.jsonl", "{\"a\": 1}\n", kSize),
      sparse("rows.xls", xls_header(), kSize),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    eval::StopSignal signal;
    signal.request();
    const eval::StopSignal::Scope scope(signal);
    const Outcome stopped = outcome([&] { read_cells(path); });
    EXPECT_EQ(stopped.text, "The run was stopped.");
    EXPECT_GT(stopped.bytes, 0u);
    EXPECT_LE(stopped.bytes, kPiece);
    EXPECT_EQ(cache_size(), 0u);
  }
}

}  // namespace
}  // namespace zelk::tabular
