// What a click on a file may read: the editor opens no script larger than a
// run accepts, the sidebar and a check learn a large data file's columns
// from its first part, and no answer goes out larger than the page is sent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/evaluator/limits.h"
#include "engine/formatting/format.h"
#include "engine/values/limits.h"
#include "files/functions/loading.h"
#include "files/inference/limits.h"
#include "files/readers/cache.h"
#include "workspace/lib/limits.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

std::string with_commas(uint64_t n) { return values::format_with_commas(static_cast<int64_t>(n)); }

class ReadBounds : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    tabular::cache_clear();
    file_bridge::forget_kept_loads();
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(root_ / name, std::ios::binary) << text; }
  // `text` at the start of a file of `size` bytes whose rest is a hole.
  void sparse(const std::string& name, const std::string& text, uint64_t size) {
    write(name, text);
    fs::resize_file(root_ / name, size);
  }
  std::string columns(const std::string& name) {
    std::string out;
    for (const ColumnInfo& c : ws_.columns(name)) out += c.name + ": " + c.type + " (" + c.reason.value_or("") + ")\n";
    return out;
  }
  // A load of the file by its full path (a temporary folder's path needs no
  // escapes), with the schema argument when given.
  std::string load(const std::string& name, const std::string& schema = "") {
    const std::string path = (root_ / name).string();
    return schema.empty() ? fmt::format("load(\"{}\")", path) : fmt::format("load(\"{}\", \"{}\")", path, schema);
  }
  std::string checked(const std::string& script) {
    const CheckResult result = ws_.check(script);
    return result.ok ? result.type.value_or("") : result.error->message;
  }
};

TEST_F(ReadBounds, TheEditorOpensNoScriptLargerThanARunAccepts) {
  const std::string largest(eval::kMaxScriptBytes, '1');
  write("largest.zelk", largest);
  EXPECT_EQ(ws_.read_file("largest.zelk"), largest);
  write("over.zelk", largest + "1");
  EXPECT_EQ(rejection([&] { ws_.read_file("over.zelk"); }),
            "over.zelk is 65,537 bytes; a script may have at most 65,536 bytes, the most a run accepts.");
  // A gigabyte, a few bytes on the disk, is refused before it is read.
  sparse("huge.zelk", "1", uint64_t{1} << 30);
  EXPECT_EQ(rejection([&] { ws_.read_file("huge.zelk"); }),
            "huge.zelk is 1,073,741,824 bytes; a script may have at most 65,536 bytes, the most a run accepts.");
}

// Nor does it save or create one: what it writes it can open again. A text
// one byte past the limit leaves the file on disk as it was, or no file.
TEST_F(ReadBounds, TheEditorSavesNoScriptItCouldNotOpenAgain) {
  const std::string largest(eval::kMaxScriptBytes, '1');
  write("main.zelk", "1");
  ws_.write_file("main.zelk", largest);
  EXPECT_EQ(ws_.read_file("main.zelk"), largest);
  EXPECT_EQ(rejection([&] { ws_.write_file("main.zelk", largest + "1"); }),
            "main.zelk was not saved: the text is 65,537 bytes, and a script may have at most 65,536 bytes, the most "
            "a run accepts.");
  EXPECT_EQ(ws_.read_file("main.zelk"), largest);
  EXPECT_EQ(rejection([&] { ws_.create_file("big", std::string(7'000'000, '1')); }),
            "big.zelk was not created: the text is 7,000,000 bytes, and a script may have at most 65,536 bytes, the "
            "most a run accepts.");
  EXPECT_FALSE(fs::exists(root_ / "big.zelk"));
  EXPECT_EQ(ws_.create_file("fits", largest), "fits.zelk");
}

// Files of exactly the bytes read to learn the columns, and of one byte
// more: a column of whole numbers whose last row is text. Read whole, the
// text makes the column text; read in part, the rows whole within the first
// part make it int, and the reason says so. Each 7 is written after spaces
// the reader trims, a kilobyte a row, so that the first part holds a few
// thousand rows rather than millions.
TEST_F(ReadBounds, ALargeFilesColumnsComeFromItsFirstPart) {
  constexpr size_t kRow = 1024;
  const auto row = [](size_t bytes) { return std::string(bytes - 2, ' ') + "7\n"; };
  std::string base = "n\n";
  size_t rows = 0;
  for (; base.size() + kRow + 2 <= csv_inference::kInferenceBytes - 2; ++rows) base += row(kRow);
  base += row(csv_inference::kInferenceBytes - 2 - base.size());
  ++rows;
  write("whole.csv", base + "x\n");
  write("part.csv", base + "xy\n");
  ASSERT_EQ(fs::file_size(root_ / "whole.csv"), csv_inference::kInferenceBytes);
  ASSERT_EQ(fs::file_size(root_ / "part.csv"), csv_inference::kInferenceBytes + 1);

  EXPECT_EQ(columns("whole.csv"), "n: text (Looked numeric; row " + std::to_string(rows + 2) + " is \"x\")\n");
  EXPECT_EQ(columns("part.csv"), fmt::format("n: int (All values whole numbers; from the first {} rows of a file over {} bytes)\n",
                                             with_commas(rows), with_commas(csv_inference::kInferenceBytes)));
  // A check before any run reads the same first part; the run reads it all.
  EXPECT_EQ(checked(load("whole.csv")), "table{n: text}");
  EXPECT_EQ(checked(load("part.csv")), "table{n: int}");
  EXPECT_EQ(ws_.run(load("part.csv")).type, "table{n: text}");
  // After the run the check knows the whole file's columns.
  EXPECT_EQ(checked(load("part.csv")), "table{n: text}");
}

// A quoted cell that holds a line end and runs past the first part: the
// first part ends at that line end, inside the cell, and the record it
// begins is left out with the rest, not read as a record missing its last
// cells.
TEST_F(ReadBounds, ARecordCutInsideAQuotedCellIsLeftOut) {
  const std::string row = "7,\"" + std::string(1024 - 8, 'b') + "\",7\n";
  std::string text = "n,note,m\n";
  size_t rows = 0;
  for (; text.size() + 2 * row.size() < csv_inference::kInferenceBytes; ++rows) text += row;
  // The cell's line end is the first part's last byte.
  text += "7,\"" + std::string(csv_inference::kInferenceBytes - text.size() - 4, 'a') + "\nthe rest\",7\n";
  ASSERT_EQ(text.find("\nthe rest"), csv_inference::kInferenceBytes - 1);
  write("quoted.csv", text);
  const std::string part = fmt::format("from the first {} rows of a file over {} bytes", with_commas(rows),
                                       with_commas(csv_inference::kInferenceBytes));
  EXPECT_EQ(columns("quoted.csv"), "n: int (All values whole numbers; " + part + ")\nnote: text (Non-numeric values; " + part +
                                       ")\nm: int (All values whole numbers; " + part + ")\n");
}

// A gigabyte of a file that takes a few bytes on the disk (or in an
// archive): the sidebar and a check read its first part only.
TEST_F(ReadBounds, ASparseGigabyteIsReadInPart) {
  sparse("huge.csv", "a,b\n1,2\n", uint64_t{1} << 30);
  sparse("huge.jsonl", "{\"a\": 1}\n", uint64_t{1} << 30);
  const std::string part = fmt::format("from the first 1 rows of a file over {} bytes", with_commas(csv_inference::kInferenceBytes));
  EXPECT_EQ(columns("huge.csv"), "a: int (All values whole numbers; " + part + ")\nb: int (All values whole numbers; " + part + ")\n");
  EXPECT_EQ(columns("huge.jsonl"), "a: int (All values whole numbers; " + part + ")\n");
  EXPECT_EQ(checked(load("huge.csv")), "table{a: int, b: int}");
  EXPECT_EQ(checked(load("huge.csv", "a: int, ..")), "table{a: int, b: int}");
  // A first part without a line end has no whole record to read.
  sparse("one_line.csv", "a,b", uint64_t{1} << 30);
  EXPECT_EQ(rejection([&] { ws_.columns("one_line.csv"); }),
            "one_line.csv: the first line is longer than the " + with_commas(csv_inference::kInferenceBytes) +
                " bytes read of the file to learn its columns");
}

// A data file is looked at by its size before it is read: the sidebar's
// list of a 2.5 GB xls and a check of its load (each read it whole first,
// for most of a minute, past a listing's clock), and a run's load of a CSV
// with a 2.5 GB rest (a minute and 5 GB) or of 100 GB of JSON lines (which
// ended the process), are refused at once, none of the file read.
TEST_F(ReadBounds, ALargeFileIsRefusedByItsSizeUnread) {
  const auto refusal = [](const std::string& shown, std::string_view size) {
    return fmt::format("{}: the file is {} bytes; a data file may have at most 1,073,741,824 bytes", shown, size);
  };
  sparse("big.xls", "", 2'684'354'560);
  sparse("big.csv", "a,b\n1,2\n", 2'684'354'560);
  sparse("huge.jsonl", "{\"a\": 1}\n", uint64_t{100} << 30);
  const uint64_t before = beneath::bytes_read_here();
  EXPECT_EQ(rejection([&] { ws_.columns("big.xls"); }), refusal("big.xls", "2,684,354,560"));
  EXPECT_EQ(checked(load("big.xls")), "TypeError: " + refusal((root_ / "big.xls").string(), "2,684,354,560"));
  for (const auto& [name, size] : {std::pair{"big.csv", "2,684,354,560"}, std::pair{"huge.jsonl", "107,374,182,400"}}) {
    const RunResult run = ws_.run(load(name) + "\n1");
    ASSERT_TRUE(run.error) << name;
    EXPECT_EQ(run.error->message, "TypeError: " + refusal((root_ / name).string(), size));
  }
  EXPECT_EQ(beneath::bytes_read_here() - before, 0u);
}

// Texts an answer quotes are cut as messages cut them: a workbench file's
// number of ten million digits, a column name of two million letters, a
// run's value of megabytes of text and an error value carrying as much, a
// filter of megabytes the page sends. Each answered tens of megabytes.
TEST_F(ReadBounds, TextsQuotedInAnswersAreCut) {
  const std::string digits = "1" + std::string(10'000'000, '0');
  write("huge_version.json", "{\"version\":" + digits + ",\"state\":{\"schema\":[],\"rows\":[]}}");
  const std::string name(2'000'000, 'n');
  write("long_name.csv", name + ",b\n1,2\n");
  const std::string made = "import \"text\" as t\nlet s = t::repeat(\"0123456789\", 1000000)\n";
  const auto answer = [&](std::string_view command, const Json& args) {
    try {
      return dump(ws_.dispatch(command, args));
    } catch (const Rejection& r) {
      return r.text;
    }
  };
  const std::string opened = fmt::format("open(\"{}\")", (root_ / "huge_version.json").string());
  const std::string version_cut = "invalid type: floating point `" + digits.substr(0, values::kQuotedTextBytes) + "…`";
  const std::string name_cut = name.substr(0, values::kQuotedTextBytes) + "…";
  struct Case {
    std::string what;
    std::string answer;
    std::string holds;  // a text the answer holds
    size_t most;        // its bytes at most
  };
  const Case cases[] = {
      {"check of a workbench file", answer("check", {{"source", opened}}), version_cut, 1024},
      {"its columns", answer("columns", {{"path", "huge_version.json"}}), version_cut, 1024},
      {"its run", answer("run", {{"source", opened}}), version_cut, 2048},
      {"check of a long column name", answer("check", {{"source", load("long_name.csv")}}),
       "\"type\":\"table{" + name_cut + ": int, b: int}\"", 1024},
      {"its run", answer("run", {{"source", "let t = " + load("long_name.csv") + "\nt"}}),
       "{\"name\":\"t\",\"type\":\"table{" + name_cut + ": int, b: int}\",\"kind\":\"let\"}",
       kShownTextBytes + 2048},
      {"a text of ten megabytes", answer("run", {{"source", made + "s"}}), "…\",\"table\":null",
       kShownTextBytes + 1024},
      {"an error of twenty", answer("run", {{"source", made + "error(concat(s, s))"}}), "…\",\"table\":null",
       kShownTextBytes + 1024},
      {"a filter that is a text of megabytes", answer("filter_view", {{"table", 1}, {"filters", Json::array({name})}}),
       "bad filters: invalid type: string \"" + name_cut + "\", expected struct Filter", 1024},
  };
  for (const Case& c : cases) {
    EXPECT_LE(c.answer.size(), c.most) << c.what;
    EXPECT_NE(c.answer.find(c.holds), std::string::npos) << c.what << ": " << c.answer.substr(0, 2048);
  }
}

// A run's answer is cut, never refused: a CSV of 16,384 columns with
// 12-byte names ran, wrote its file and was kept as "ok" in the history,
// but the page was told its answer was too large to send, for the answer
// spelt every name three times (the type, the binding, the shape). The
// type texts and bindings are cut, and the shape lists the first columns
// and counts them all; the grid asks a window for its columns' names. So
// too a check of it, and a completion of its columns.
TEST_F(ReadBounds, AWideRunsAnswerIsCutNotRefused) {
  constexpr size_t kColumns = 16'384;
  std::string header, row;
  for (size_t c = 0; c < kColumns; ++c) {
    header += fmt::format("{}name_{:07}", c ? "," : "", c);
    row += fmt::format("{}{}", c ? "," : "", c);
  }
  write("wide.csv", header + "\n" + row + "\n");
  const std::string script = "let t = " + load("wide.csv") + "\nlet u = t\nsave(t, \"" + (root_ / "out.csv").string() +
                             "\")\nt";
  const Json run = ws_.dispatch("run", Json{{"source", script}});
  EXPECT_LE(answer_bytes(run, SIZE_MAX), kAnswerBytes);
  ASSERT_TRUE(run["ok"]) << run["error"].dump();
  EXPECT_TRUE(fs::exists(root_ / "out.csv"));
  EXPECT_EQ(ws_.history.back().summary, "1 row × 16,384 columns");
  EXPECT_TRUE(run["type"].get<std::string>().ends_with("…"));
  EXPECT_LE(json_text_bytes(run["type"].get<std::string>()), kShownTextBytes);
  for (const Json& binding : run["bindings"])
    EXPECT_LE(json_text_bytes(binding["type"].get<std::string>()), kBindingTypeBytes);
  const Json& shape = run["table"];
  EXPECT_EQ(shape["column_count"], kColumns);
  ASSERT_GT(shape["columns"].size(), 32u);
  ASSERT_LT(shape["columns"].size(), kColumns);
  EXPECT_EQ(shape["columns"][1].dump(), R"({"name":"name_0000001","type":"int"})");
  // The grid's last block, with its names.
  const Json last = ws_.dispatch("rows", Json{{"table", shape["id"]}, {"start", 0}, {"count", 200},
                                              {"first_column", kColumns - 32}, {"columns", 32}, {"headers", true}});
  ASSERT_EQ(last["headers"].size(), 32u);
  EXPECT_EQ(last["headers"][31].dump(), R"({"name":"name_0016383","type":"int"})");
  EXPECT_EQ(last["rows"][0][31], "16,383");
  EXPECT_FALSE(ws_.dispatch("rows", Json{{"table", shape["id"]}, {"start", 0}, {"count", 1}}).contains("headers"));
  // A window of every column it may carry names each within its share.
  const Json widest = ws_.dispatch("rows", Json{{"table", shape["id"]}, {"start", 0}, {"count", 1}, {"headers", true}});
  EXPECT_EQ(widest["headers"].size(), kWindowColumns);
  EXPECT_LE(answer_bytes(widest["headers"], SIZE_MAX), kWindowHeaderBytes + kWindowColumns * 24);
  const Json checked = ws_.dispatch("check", Json{{"source", script}});
  EXPECT_TRUE(checked["ok"]);
  EXPECT_LE(answer_bytes(checked, SIZE_MAX), kShownTextBytes + 1024);
  // After "[": the columns of both bindings, as many as the bound holds,
  // those beginning with the word written first; a list that says it is
  // cut, so the page asks again as the word grows.
  for (const std::string word : {"", "name_00163"}) {
    const std::string text = "t[" + word;
    const Json items = ws_.dispatch("complete", Json{{"source", text}, {"offset", text.size()}});
    EXPECT_LE(answer_bytes(items, SIZE_MAX), kCompletionBytes + 64);
    EXPECT_EQ(items["cut"], true);
    ASSERT_FALSE(items["items"].empty());
    EXPECT_TRUE(items["items"][0]["label"].get<std::string>().starts_with(word)) << word;
  }
}

// A run binding a table of 2,500 long column names twice: each binding's
// type is cut, and the answer that was refused as too large is sent.
TEST_F(ReadBounds, BindingsOfLongTypesAreCutWithinTheAnswer) {
  std::string header;
  for (int c = 0; c < 2500; ++c) header += fmt::format("{}c{:04}{}", c ? "," : "", c, std::string(240, 'x'));
  write("wide.csv", header + "\n");
  const std::string script = "let a = " + load("wide.csv") + "\nlet b = a\n1";
  const Json run = ws_.dispatch("run", Json{{"source", script}});
  EXPECT_LE(answer_bytes(run, SIZE_MAX), kAnswerBytes);
  ASSERT_EQ(run["bindings"].size(), 2u);
  EXPECT_EQ(run["bindings"][1]["name"], "b");
  EXPECT_TRUE(run["bindings"][1]["type"].get<std::string>().starts_with("table{c0000" + std::string(240, 'x')));
  static_assert(kAnswerBytes == 1'048'576);
}

// Lists of a run's answer past their bounds end with a note counting the
// rest: bindings (a note binding of kind "note") and warnings.
TEST(AnswerLists, BindingsAndWarningsEndWithANoteCountingTheRest) {
  std::vector<Binding> bindings;
  for (int i = 0; i < 2000; ++i) bindings.push_back({fmt::format("b{:04}", i), std::string(200, 't'), "let"});
  const std::vector<Binding> listed = listed_bindings(bindings);
  ASSERT_LT(listed.size(), bindings.size());
  EXPECT_LE(answer_bytes(to_json_list(listed), SIZE_MAX), kListedBindingBytes);
  EXPECT_EQ(listed.back().kind, "note");
  EXPECT_EQ(listed.back().name, fmt::format("…and {} more bindings.", with_commas(bindings.size() - listed.size() + 1)));
  EXPECT_EQ(listed[listed.size() - 2].name, bindings[listed.size() - 2].name);

  values::Warnings warnings;
  for (int i = 0; i < 5000; ++i) warnings.add(fmt::format("wide.csv: column c{} looked numeric", i));
  ASSERT_EQ(warnings.size(), 5000u);
  const std::vector<std::string> shown = listed_warnings(warnings);
  ASSERT_LT(shown.size(), warnings.size());
  EXPECT_LE(answer_bytes(Json(shown), SIZE_MAX), kListedWarningBytes);
  EXPECT_EQ(shown.back(), fmt::format("…and {} more warnings.", with_commas(warnings.size() - shown.size() + 1)));
  // Lists within their bounds are given whole.
  values::Warnings one;
  one.add("one");
  EXPECT_EQ(listed_warnings(one), std::vector<std::string>{"one"});
  EXPECT_EQ(listed_bindings({{"x", "int", "let"}}).size(), 1u);
}

// A run's warning list keeps only what fits its room and counts the rest;
// the listing made of it is the one the whole list would give, whatever the
// texts' sizes (texts past a shown text's bound are cut when listed, so a
// long one must not crowd out of the run's list what the listing shows).
TEST(AnswerLists, WarningsCountedByTheRunListAsTheWholeListWould) {
  const auto numbered = [](size_t count, size_t bytes) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i) {
      std::string text = fmt::format("w{} ", i);
      text.resize(std::max(bytes, text.size()), 'x');
      texts.push_back(std::move(text));
    }
    return texts;
  };
  std::vector<std::vector<std::string>> lists = {
      numbered(65'536, 40), numbered(20, 40 << 10), numbered(10, 200 << 10), {"tab\there", "quote\"s"},
  };
  // One long text before many short ones, and texts of escaped bytes.
  lists.push_back(numbered(3000, 30));
  lists.back().insert(lists.back().begin(), std::string(1 << 20, 'y'));
  lists.push_back(std::vector<std::string>(3000, ""));
  for (size_t i = 0; i < lists.back().size(); ++i) lists.back()[i] = fmt::format("{}\n\n\n\n\n\n", i);
  for (const std::vector<std::string>& texts : lists) {
    SCOPED_TRACE(texts.size());
    values::Warnings run;
    for (const std::string& text : texts) run.add(text);
    EXPECT_EQ(run.size(), texts.size());
    std::vector<std::string> whole = texts;
    for (std::string& text : whole) text = shown_text(std::move(text));
    keep_within(whole, kListedWarningBytes, json_text_bytes, [](size_t rest) { return note_of_rest(rest, "warning"); });
    EXPECT_EQ(listed_warnings(std::move(run)), whole);
  }
}

// The length of the text the page is sent, counted as it is written, and
// the largest answer that is sent.
TEST(AnswerBytes, CountTheTextThePageIsSent) {
  const Json cases[] = {
      Json(nullptr),
      Json(true),
      Json(-12.5),
      Json(uint64_t{18446744073709551615u}),
      Json("plain"),
      Json("quote \" backslash \\ tab \t line\n bell \x07 é"),
      Json::array(),
      Json::object(),
      Json{{"ok", Json::array({1, "two", Json{{"three", nullptr}}})}, {"error", Json::object()}},
  };
  for (const Json& value : cases) {
    EXPECT_EQ(answer_bytes(value, SIZE_MAX), dump(value).size()) << dump(value);
  }
  // Texts read eight bytes at a time where nothing in them is escaped: a
  // byte to escape, or past ASCII, anywhere in a word or its tail.
  const std::string plain = "The quick brown fox jumps over the lazy dog, twice.";
  for (const std::string special : {"\"", "\\", "\x01", "\n", "\x1f", "\x7f", "é", "€", "😀"}) {
    for (size_t at = 0; at <= plain.size(); at += 3) {
      const std::string text = plain.substr(0, at) + special + plain.substr(at);
      EXPECT_EQ(json_text_bytes(text), dump(Json(text)).size()) << at << " " << dump(Json(special));
    }
  }
  // A byte that is not UTF-8 is counted as the U+FFFD it is written as, or more.
  const std::string stray = plain + "\xff" + plain + "\xc3";
  EXPECT_GE(json_text_bytes(stray), dump(Json(stray)).size());
  EXPECT_LE(json_text_bytes(stray), dump(Json(stray)).size() + 4);
  const Json largest(std::string(kAnswerBytes - 2, 'a'));
  EXPECT_EQ(answer_bytes(largest, kAnswerBytes), kAnswerBytes);
  const Json over(std::string(kAnswerBytes - 1, 'a'));
  EXPECT_GT(answer_bytes(over, kAnswerBytes), kAnswerBytes);
}

}  // namespace
}  // namespace zelk::workspace
