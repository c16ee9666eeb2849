// The label table: each row names the built-ins that share one list of
// labels. Lookup compares the name's length first, then its bytes.
#include "engine/signatures/params.h"

#include <array>

namespace zelk::signatures {

namespace {

// Names outside these lengths are never in the table.
constexpr size_t kShortestName = 2;
// The length of "is_public_holiday", counted inclusively. params() turns a longer name away before
// it looks at the table, so a new row with a longer name needs this bound raised with it;
// otherwise the row is counted by label_table_size() but can never be found.
constexpr size_t kLongestName = 17;

// Both members are views that own nothing. The names point at string literals and the label spans
// at the constexpr arrays below, which live as long as the program, so copying a row or handing
// out its span needs no care about lifetime.
struct Row {
  std::string_view name;
  // May be empty: the row then records a built-in that is known but takes no parameters.
  std::span<const std::string_view> labels;
};

// The array length is written by hand here and in the lists below. A number larger than the list
// compiles and leaves an empty label at the end; a smaller one does not compile. Change the number
// together with the labels.
constexpr std::array<std::string_view, 1> kAbsLabels{"x: number"};
constexpr std::array<std::string_view, 2> kAllLabels{"seq: array | column", "predicate: [_]-expression"};
constexpr std::array<std::string_view, 1> kAndLabels{"condition: bool…"};
// Four join built-ins share this list, so an edit here changes what is shown for all four. The
// last label gives another label, key, as its default instead of a literal value.
constexpr std::array<std::string_view, 4> kAntiJoinLabels{"a: table", "b: table", "key: text | array(text…)",
                                                          "b_key: text | array(text…) = key"};
constexpr std::array<std::string_view, 2> kAppendLabels{"t: table", "values…"};
// One label with an ellipsis stands for a repeated argument, so the number of labels is no upper
// limit on the number of arguments a call may have.
constexpr std::array<std::string_view, 1> kArrayLabels{"values…"};
constexpr std::array<std::string_view, 3> kAtLabels{"collection", "index: int", "index2: int"};
constexpr std::array<std::string_view, 2> kBlankIfLabels{"value", "match"};
constexpr std::array<std::string_view, 1> kCapitalizeLabels{"text"};
constexpr std::array<std::string_view, 2> kCeilLabels{"x: number", "multiple: number"};
constexpr std::array<std::string_view, 2> kCoalesceLabels{"values…", "fallback"};
constexpr std::array<std::string_view, 1> kColcountLabels{"t: table"};
constexpr std::array<std::string_view, 2> kColumnLabels{"name: text", "values…"};
constexpr std::array<std::string_view, 1> kConcatLabels{"text…"};
constexpr std::array<std::string_view, 1> kConcatColsLabels{"tables: table…"};
constexpr std::array<std::string_view, 1> kConjLabels{"z: complex"};
constexpr std::array<std::string_view, 2> kContainsLabels{"text", "search: text"};
constexpr std::array<std::string_view, 1> kCountDistinctLabels{"values: array | column"};
// The escaped quotes belong to the label text and mark literal words. dayname has a list of its
// own because of its two extra labels; dayname_ph, with the date alone, uses the next one.
constexpr std::array<std::string_view, 3> kDaynameLabels{"date", "\"full\" | \"abbreviated\" = \"full\"",
                                                         "holidays: bool = false"};
// Shared by nine date built-ins, from dayname_ph to soyear. If one of them gains a parameter, give
// it its own list and point its row there instead of adding the label here.
constexpr std::array<std::string_view, 1> kDaynamePhLabels{"date"};
constexpr std::array<std::string_view, 2> kDaysBetweenLabels{"a: datetime", "b: datetime"};
constexpr std::array<std::string_view, 2> kDenseRankLabels{"value", "\"asc\" | \"desc\" = \"asc\""};
constexpr std::array<std::string_view, 2> kDistinctLabels{"t: table", "key_columns: text…"};
constexpr std::array<std::string_view, 2> kDropLabels{"t: table", "columns: text…"};
constexpr std::array<std::string_view, 2> kDroprowLabels{"t: table", "row: int"};
constexpr std::array<std::string_view, 2> kExceptLabels{"a: table", "b: table"};
// The bare ellipsis is a label in its own right and counts towards the five, so the list is one
// longer than its named parameters. kSummarizeLabels ends the same way.
constexpr std::array<std::string_view, 5> kExtendLabels{"t: table", "groups: array(text…)", "name: text",
                                                        "value: row-expression", "…"};
constexpr std::array<std::string_view, 2> kFilterLabels{"t: table | array | column", "keep: row-expression"};
constexpr std::array<std::string_view, 2> kFormatLabels{"value", "format: text"};
constexpr std::array<std::string_view, 4> kGroupbyLabels{"t: table", "group_col: text", "agg_col: text",
                                                         "agg_fn: text"};
constexpr std::array<std::string_view, 2> kHoursBetweenLabels{"a: datetime | time", "b: datetime | time"};
constexpr std::array<std::string_view, 3> kIfLabels{"condition: bool", "then", "else"};
constexpr std::array<std::string_view, 1> kIsEmptyLabels{"value: text?"};
constexpr std::array<std::string_view, 1> kIsblankLabels{"value"};
constexpr std::array<std::string_view, 2> kJoinLabels{"parts: array | column", "separator: text"};
constexpr std::array<std::string_view, 3> kLagLabels{"value", "offset: int = 1", "fallback"};
constexpr std::array<std::string_view, 2> kLeftLabels{"text", "count: int"};
constexpr std::array<std::string_view, 1> kLenLabels{"value: text | array"};
constexpr std::array<std::string_view, 2> kLoadLabels{"path: text", "schema: \"col:type, …\""};
constexpr std::array<std::string_view, 5> kLookupLabels{"t: table", "key: text", "reference: table", "ref_key: text",
                                                        "value: text"};
constexpr std::array<std::string_view, 2> kMapLabels{"seq: array | column", "expr: [_]-expression"};
constexpr std::array<std::string_view, 1> kMatrixLabels{"rows: array…"};
constexpr std::array<std::string_view, 3> kMidLabels{"text", "start: int", "count: int"};
constexpr std::array<std::string_view, 3> kNearLabels{"a", "b", "tolerance"};
constexpr std::array<std::string_view, 1> kNotLabels{"x: bool"};
constexpr std::array<std::string_view, 1> kNtileLabels{"buckets: int"};
constexpr std::array<std::string_view, 1> kOpenLabels{"path: text"};
constexpr std::array<std::string_view, 2> kPadLeftLabels{"text", "width: int"};
constexpr std::array<std::string_view, 2> kPullLabels{"t: table", "column: text"};
// Defaults aren't confined to the tail: start has one while stop, which follows it, has none. Code
// that reads labels must not take the first default as the end of the required parameters.
constexpr std::array<std::string_view, 3> kRangeLabels{"start: int = 0", "stop: int", "step: int = 1"};
constexpr std::array<std::string_view, 2> kRangeInclusiveLabels{"start: int | char", "stop: int | char"};
constexpr std::array<std::string_view, 3> kReduceLabels{"seq: array | column", "start", "expr: [acc]/[_]-expression"};
constexpr std::array<std::string_view, 4> kRelocateLabels{"t: table", "column: text", "\"before\" | \"after\"",
                                                          "anchor: text"};
constexpr std::array<std::string_view, 3> kRenameLabels{"t: table", "old: text", "new: text"};
constexpr std::array<std::string_view, 3> kReplaceLabels{"text", "from: text", "to: text"};
constexpr std::array<std::string_view, 1> kReverseLabels{"seq: array | column"};
constexpr std::array<std::string_view, 2> kRoundLabels{"x: number", "digits: int = 0"};
constexpr std::array<std::string_view, 2> kSaveLabels{"t: table", "path: text"};
constexpr std::array<std::string_view, 3> kSetColumnLabels{"t: table", "name: text", "value: row-expression"};
constexpr std::array<std::string_view, 4> kSetcellLabels{"t: table", "row: int", "column: text", "value"};
// The second label contains a comma and still is one position. Positions are separated by array
// element, never by punctuation inside the text, so this list has three labels.
constexpr std::array<std::string_view, 3> kSortLabels{"t: table | array | column",
                                                      "key: row-expression, or \"asc\"/\"desc\" for an array/column",
                                                      "\"asc\" | \"desc\" = \"asc\""};
constexpr std::array<std::string_view, 2> kSplitLabels{"text", "separator: text"};
constexpr std::array<std::string_view, 5> kSummarizeLabels{"t: table", "groups: array(text…)", "name: text",
                                                           "aggregate", "…"};
// Two alternative ways to call are written into one label with a bar between them, which is why
// the length is 1.
constexpr std::array<std::string_view, 1> kTableLabels{"schema: text  |  column…"};
constexpr std::array<std::string_view, 3> kTimeLabels{"hour: int", "minute: int", "second: int = 0"};

// Rows are grouped by shared label list, not sorted by name ("any" stands before "and", and "or"
// before "anti_join"), so a binary search would miss entries. The array takes its size from the
// rows, and label_table_size() follows when one is added. A name entered twice would answer with
// its earlier row only.
constexpr Row kRows[] = {
    {"abs", kAbsLabels},
    {"all", kAllLabels},
    {"any", kAllLabels},
    {"and", kAndLabels},
    {"or", kAndLabels},
    {"anti_join", kAntiJoinLabels},
    {"inner_join", kAntiJoinLabels},
    {"left_join", kAntiJoinLabels},
    {"semi_join", kAntiJoinLabels},
    {"append", kAppendLabels},
    {"array", kArrayLabels},
    {"avg", kArrayLabels},
    {"max", kArrayLabels},
    {"min", kArrayLabels},
    {"sum", kArrayLabels},
    {"at", kAtLabels},
    {"blank_if", kBlankIfLabels},
    {"capitalize", kCapitalizeLabels},
    {"lower", kCapitalizeLabels},
    {"title", kCapitalizeLabels},
    {"trim", kCapitalizeLabels},
    {"upper", kCapitalizeLabels},
    {"ceil", kCeilLabels},
    {"coalesce", kCoalesceLabels},
    {"colcount", kColcountLabels},
    {"rowcount", kColcountLabels},
    {"column", kColumnLabels},
    {"concat", kConcatLabels},
    {"concat_cols", kConcatColsLabels},
    {"concat_rows", kConcatColsLabels},
    {"conj", kConjLabels},
    {"im", kConjLabels},
    {"re", kConjLabels},
    {"contains", kContainsLabels},
    {"ends_with", kContainsLabels},
    {"starts_with", kContainsLabels},
    {"count_distinct", kCountDistinctLabels},
    {"first", kCountDistinctLabels},
    {"last", kCountDistinctLabels},
    {"dayname", kDaynameLabels},
    {"dayname_ph", kDaynamePhLabels},
    {"eomonth", kDaynamePhLabels},
    {"eoquarter", kDaynamePhLabels},
    {"eoyear", kDaynamePhLabels},
    {"holiday_name", kDaynamePhLabels},
    {"is_public_holiday", kDaynamePhLabels},
    {"somonth", kDaynamePhLabels},
    {"soquarter", kDaynamePhLabels},
    {"soyear", kDaynamePhLabels},
    {"days_between", kDaysBetweenLabels},
    {"dense_rank", kDenseRankLabels},
    {"percent_rank", kDenseRankLabels},
    {"rank", kDenseRankLabels},
    {"distinct", kDistinctLabels},
    {"drop", kDropLabels},
    {"select", kDropLabels},
    {"droprow", kDroprowLabels},
    {"except", kExceptLabels},
    {"intersect", kExceptLabels},
    {"same_rows", kExceptLabels},
    {"union", kExceptLabels},
    {"extend", kExtendLabels},
    {"filter", kFilterLabels},
    {"format", kFormatLabels},
    {"groupby", kGroupbyLabels},
    {"hours_between", kHoursBetweenLabels},
    {"if", kIfLabels},
    {"is_empty", kIsEmptyLabels},
    {"isblank", kIsblankLabels},
    {"running_all", kIsblankLabels},
    {"running_any", kIsblankLabels},
    {"running_avg", kIsblankLabels},
    {"running_max", kIsblankLabels},
    {"running_min", kIsblankLabels},
    {"running_sum", kIsblankLabels},
    {"type_of", kIsblankLabels},
    {"join", kJoinLabels},
    {"lag", kLagLabels},
    {"lead", kLagLabels},
    {"left", kLeftLabels},
    {"right", kLeftLabels},
    {"len", kLenLabels},
    {"load", kLoadLabels},
    {"lookup", kLookupLabels},
    {"map", kMapLabels},
    {"matrix", kMatrixLabels},
    {"mid", kMidLabels},
    {"near", kNearLabels},
    {"not", kNotLabels},
    {"ntile", kNtileLabels},
    {"open", kOpenLabels},
    {"pad_left", kPadLeftLabels},
    {"pad_right", kPadLeftLabels},
    {"pull", kPullLabels},
    {"range", kRangeLabels},
    {"range_inclusive", kRangeInclusiveLabels},
    {"reduce", kReduceLabels},
    {"relocate", kRelocateLabels},
    {"rename", kRenameLabels},
    {"replace", kReplaceLabels},
    {"reverse", kReverseLabels},
    {"round", kRoundLabels},
    {"row_number", {}},
    {"save", kSaveLabels},
    {"set_column", kSetColumnLabels},
    {"setcell", kSetcellLabels},
    {"sort", kSortLabels},
    {"split", kSplitLabels},
    {"summarize", kSummarizeLabels},
    {"table", kTableLabels},
    {"time", kTimeLabels},
};

}  // namespace

// Walks the rows from the top and returns the span of the first match; the span stays valid for
// the life of the program. For "round" that is two labels, "x: number" and "digits: int = 0". A
// namespaced name such as "bitstring::count" has 16 characters, passes the length test and then
// matches no row.
std::span<const std::string_view> params(std::string_view name) {
  // Both limits are themselves accepted, so "at" and "is_public_holiday" go on to the scan. This
  // only saves work: an empty or overlong name would match no row anyway, as long as the limits
  // cover the table.
  if (name.size() < kShortestName || name.size() > kLongestName) return {};
  for (const Row& row : kRows)
    if (row.name.size() == name.size() && row.name == name) return row.labels;
  // The same empty span that "row_number" gives through its row, so a caller can't tell an unknown
  // name from a built-in without parameters by the result.
  return {};
}

// Counts rows, not label lists: "left" and "right" share one list and count as two, and
// "row_number" counts although it has no labels.
size_t label_table_size() { return std::size(kRows); }

}  // namespace zelk::signatures
