// A load with every column inferred, or all but those a partial schema
// declares, reads the file once; its schema, warnings, table and messages are
// those of resolving the schema and then loading with it, which each case
// compares cell by cell.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "files/functions/loading.h"
#include "files/inference/inference.h"
#include "files/readers/cache.h"
#include "files/readers/temp_folder.h"

namespace zelk::file_bridge {
namespace {

using tabular::testing_support::TabularTest;

// What a load gives, as text: the schema, the warnings, then each column's
// type and every cell's debug text (which shows a decimal's places), or the
// error that stopped it.
struct Outcome {
  std::string schema;
  std::vector<std::string> warnings;
  std::string table;

  bool operator==(const Outcome&) const = default;
  friend void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.schema << "\n";
    for (const std::string& warning : o.warnings) *os << warning << "\n";
    *os << o.table;
  }
};

std::string table_text(const values::Table& table) {
  std::string out;
  for (size_t j = 0; j < table.schema.size(); ++j) {
    out += table.schema[j].first + ":" + table.schema[j].second.to_string() + " =";
    for (size_t i = 0; i < table.row_count(); ++i) out += " " + table.columns[j][i].debug_text();
    out += "\n";
  }
  return out;
}

// The columns a partial schema declares; none for no schema.
std::vector<csv_inference::DeclaredColumn> declared_in(const std::optional<std::string>& written) {
  if (!written) return {};
  return std::get<1>(load_schema(*written));
}

Outcome plain(const std::string& path, const std::optional<std::string>& written = std::nullopt) {
  values::clear_warnings();
  Outcome out;
  try {
    out.schema = resolved_schema(path, std::nullopt, written);
  } catch (const FileError& error) {
    out.table = "read: " + error.text;
    out.warnings = values::take_warnings().texts();
    return out;
  }
  out.warnings = values::take_warnings().texts();
  try {
    out.table = table_text(load_file(path, std::nullopt, out.schema));
  } catch (const FileError& error) {
    out.table = "load: " + error.text;
  }
  return out;
}

// The outcome of a load whose schema and table come from `start(path,
// out)`, which fills the schema and hands the load over.
template <class Start>
Outcome inferred_outcome(const std::string& path, Start start) {
  values::clear_warnings();
  Outcome out;
  try {
    InferringLoad& load = start(path, out);
    try {
      out.table = table_text(load.table());
    } catch (const FileError& error) {
      out.table = "load: " + error.text;
    }
  } catch (const FileError& error) {
    out.table = "read: " + error.text;
    out.warnings = values::take_warnings().texts();
  }
  return out;
}

Outcome in_one_pass(const std::string& path, const std::optional<std::string>& written = std::nullopt) {
  std::optional<InferringLoad> load;
  return inferred_outcome(path, [&](const std::string& p, Outcome& out) -> InferringLoad& {
    load.emplace(p, std::nullopt, declared_in(written));
    out.schema = load->schema();
    out.warnings = values::take_warnings().texts();
    return *load;
  });
}

// The same load checked and then run, as a script's: the check reads the
// file and keeps what it read, and the run takes it and warns again.
Outcome handed_over(const std::string& path, const std::optional<std::string>& written) {
  std::unique_ptr<InferringLoad> load;
  return inferred_outcome(path, [&](const std::string& p, Outcome& out) -> InferringLoad& {
    out.schema = checked_inferred_schema(p, std::nullopt, declared_in(written));
    out.warnings = values::take_warnings().texts();
    load = inferring_load_to_run(p, std::nullopt, declared_in(written));
    EXPECT_EQ(values::take_warnings().texts(), out.warnings);
    EXPECT_EQ(load->schema(), out.schema);
    return *load;
  });
}

class InferringLoadTest : public TabularTest {
 protected:
  // `written`: a partial schema, or none.
  void expect_same(const std::vector<std::pair<std::string, std::string>>& files,
                   const std::optional<std::string>& written = std::nullopt) {
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name + (written ? " with " + *written : ""));
      const std::string path = write(name, bytes);
      tabular::cache_clear();
      const Outcome fast = in_one_pass(path, written);
      tabular::cache_clear();
      EXPECT_EQ(fast, plain(path, written));
      // The cached rows go the same way.
      const Outcome cached = in_one_pass(path, written);
      EXPECT_EQ(cached, fast);
      tabular::cache_clear();
      forget_kept_loads();
      EXPECT_EQ(handed_over(path, written), fast);
      forget_kept_loads();
    }
  }
};

TEST_F(InferringLoadTest, PlainShapesReadOnce) {
  expect_same({
      {"sales.csv",
       "id,region,day,qty,price,discount\n"
       "1,R01,2024-01-05,3,354.05,0.09\n"
       "2,R02,2023-12-31,17,0.50,\n"
       "3, R03 ,2020-02-29,-4,-0.00,0.30\n"},
      {"blank_first.csv", "a,b\n,\n,1.25\n7,\n"},
      {"all_blank.csv", "a,b\n,x\n , y\n"},
      {"header_only.csv", "a,b\n"},
      {"empty.csv", ""},
      {"wide_numbers.csv",
       "n,m\n123456789012345678,-999999999999999999\n-9223372036854775808,1234567890.123456789\n"},
  });
}

TEST_F(InferringLoadTest, ATypeChangingOnTheWay) {
  expect_same({
      // Whole numbers first, then decimals: the column is kept, as decimals.
      {"to_decimal.csv", "price,n\n5,1\n-0,2\n12.50,3\n7,1e3\n"},
      // Every other change reads the column again.
      {"to_text.csv", "amount,b\n10,1\n3,2\noops,3\n4,4\n"},
      {"leading_zero.csv", "code,zip\n10,1\n07,2\n"},
      {"bad_date.csv", "day,n\n2024-01-05,1\n2024-02-30,2\n"},
      {"date_then_int.csv", "day\n2024-01-05\n20240105\n"},
      {"demoted.csv", "order_id,qty\n1,1\n2,2\n"},
      {"int_then_currency.csv", "fee\n5\n$5.00\n"},
      {"long_int_then_decimal.csv", "n\n12345678901234567890\n1.5\n"},
  });
}

TEST_F(InferringLoadTest, ChangesFarIntoALongerFile) {
  // Past the first rows: a whole-number column turning decimal at row 1,500,
  // one turning text at the last row, and blanks throughout.
  std::string bytes = "a,b,c\n";
  for (int i = 0; i < 2000; ++i) {
    bytes += std::to_string(i);
    bytes += i >= 1500 ? ".25," : ",";
    bytes += i == 1999 ? "n/a," : std::to_string(i % 7) + ",";
    bytes += i % 3 == 0 ? "\n" : "2024-01-0" + std::to_string(1 + i % 9) + "\n";
  }
  expect_same({{"long.csv", bytes}});
}

TEST_F(InferringLoadTest, CellsTheReadersTakeAsWritten) {
  expect_same({
      {"padded.csv", "a,b\n\xC2\xA0" "5,\xC2\xA0" "1.5\n6,2.5\n"},
      {"kinds.csv",
       "flag,at,fee,share,load,clock\n"
       "true,2024-01-05 10:30,$5.00,12%,3 t,10:30\n"
       "FALSE,2024-01-06 11:00:15,-$1.25,0.5%,2.5t,23:59:59\n"},
      {"quoted.csv", "\"a,b\",c\n\"x\"\"y\",\"1\"\n\"\",2\n"},
      {"short_rows.csv", "a,b,c\n1\n2,3,4,5\n"},
  });
}

TEST_F(InferringLoadTest, ErrorsAndOddHeaders) {
  expect_same({
      {"utf8.csv", "a\n1\n\xff\n"},
      {"same_names.csv", "Price,price,PRICE\n1,x,2024-01-05\n2,y,2024-01-06\n"},
      {"odd_header.csv", "a:b,\"c,d\",\n1,2,3\n"},
  });
  EXPECT_EQ(in_one_pass("missing.csv"), plain("missing.csv"));
}

// A partial schema: the declared columns read as declared (every cell they
// refuse listed, in the plain load's order), the others inferred.
TEST_F(InferringLoadTest, PartialSchemas) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"mixed.csv", "id,amount,note\n1,10.5,a\n2,3,b\n3,oops,c\n4,7,\n"},
      {"spans.csv", "span,amount,Price\n1h,5,1\n2h 30min,x,2.5\nnope,N/A,3\n,7,\n"},
      {"short_rows.csv", "amount,id\n1\n2,3,4\n"},
      {"index.csv", ",id,amount\n0,1,2\n1,2,oops\n"},
      {"same_names.csv", "Amount,amount,id\n1,x,2\n"},
      {"utf8.csv", "id,amount\n1,2\n\xff,3\n"},
      {"header_only.csv", "amount,id\n"},
      {"empty.csv", ""},
  };
  for (const char* written : {"amount: decimal, ..", "ID: text?, ..", "amount: int?, id: text, ..",
                              "span: duration?, price: int, ..", "column_1: text, ..", "missing: int, .."})
    expect_same(files, written);
}

}  // namespace
}  // namespace zelk::file_bridge
