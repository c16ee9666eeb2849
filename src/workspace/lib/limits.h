// Limits of the workspace's answers to the page and of its file list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::workspace {

// An answer's JSON text has at most this many bytes, whatever was asked:
// every answer is bounded on its own well below it (a window's rows, the
// texts an answer quotes, a listing's entries), and one larger still is
// refused with a message instead of being sent.
inline constexpr std::size_t kAnswerBytes = std::size_t{1} << 20;

// A text an answer shows whole up to this many bytes, cut past them with the
// cut mark: a run's result as text, an error's headline, a warning, a
// refusal, a column name in a table's shape. What messages quote is cut
// already, but a message may list thousands of names, and a run's value
// may be a text of megabytes, which no one reads in the result pane.
inline constexpr std::size_t kShownTextBytes = std::size_t{64} << 10;

// A run's answer (and a check's) names types whole up to kShownTextBytes of
// JSON: its result's type, and each column's in a table's shape. A table
// of 16,384 columns has a type text of hundreds of kilobytes, spelt again
// by every binding of it and, column by column, by its shape. So a
// binding's type is cut past kBindingTypeBytes; the bindings, and the
// warnings (a load warns once a column), are listed while they come to
// kListedBindingBytes and kListedWarningBytes as JSON, a note closing the
// list counting the rest; and a table's shape lists its first columns
// while they come to kShapeColumnBytes, and tells how many it has: the
// grid asks for the others with the windows that show them.
inline constexpr std::size_t kBindingTypeBytes = std::size_t{4} << 10;
inline constexpr std::size_t kListedBindingBytes = std::size_t{128} << 10;
inline constexpr std::size_t kListedWarningBytes = std::size_t{128} << 10;
inline constexpr std::size_t kShapeColumnBytes = std::size_t{256} << 10;

// A "rows" answer carries at most this many columns, from the first one
// asked: the page asks for the columns in view. A table may have 16,384.
inline constexpr std::uint64_t kWindowColumns = 1024;
// ... and, when asked, their names and types, each cut to an equal share
// of this many bytes of JSON (never more than kShownTextBytes), which its
// rows then have that much less room for.
inline constexpr std::size_t kWindowHeaderBytes = std::size_t{128} << 10;
// ... and rows while their cell texts and paint come to at most this many
// bytes of JSON, counting every cell that shows a shared text as its own
// copy; the rows past it are left for the page to ask for next. A row that
// alone is larger comes with its texts cut (values::display::kCutMark). A
// page of 200 rows of the columns in view takes a few tens of kilobytes; a
// workbook whose every cell names one long text would otherwise answer
// gigabytes for that page.
inline constexpr std::size_t kRowsAnswerBytes = std::size_t{768} << 10;

// The run tables and the filtered view the workspace holds for the grid
// come to at most this many bytes in memory (values::Table::held_bytes)
// besides the newest run table, which is always held: past it the oldest
// go, as they go past the eight newest runs. Each run of a script of a
// million-row load holds its own table.
inline constexpr std::size_t kHeldTableBytes = std::size_t{1} << 30;

// Member and column listings kept at most (a name typed after an import
// makes one, found or not): past them the one kept longest goes.
inline constexpr std::size_t kKeptListings = 256;
// The bytes the member listings, and the column listings, hold at most
// (each of the two on its own): past them the ones kept longest go. A
// data file's columns may take megabytes (16,000 columns of long names),
// and a folder of such files listed one by one must not pile them up.
inline constexpr std::size_t kKeptListingBytes = std::size_t{16} << 20;

// A "columns" answer lists at most this many columns, their texts each cut
// as messages cut a name (past values::kQuotedTextBytes), and comes to at
// most kListedColumnBytes as JSON, its records whole and a closing note
// counting the rest included. A file of
// 16,000 columns of long names, or a workbench file of half a million,
// would otherwise answer megabytes every time its list is opened.
inline constexpr std::size_t kListedColumns = 1000;
inline constexpr std::size_t kListedColumnBytes = std::size_t{256} << 10;

// The history keeps at most this many runs, the newest, whose entries come
// to at most kHistoryBytes as JSON; past either the oldest go, and a run
// whose entry alone is larger is not kept. The page asks for the whole
// history after every run.
inline constexpr std::size_t kHistoryRuns = 200;
inline constexpr std::size_t kHistoryBytes = std::size_t{512} << 10;

// A "complete" answer's items come to at most this many bytes as JSON
// (the items whose label begins with the word being written first), each
// detail cut as a binding's type is: after "[", a table of thousands of
// columns offers every one of them, once for each binding that holds it.
inline constexpr std::size_t kCompletionBytes = std::size_t{256} << 10;

// Files are listed at most this many folders below the root.
inline constexpr unsigned kWalkDepth = 4;

// Files one listing holds at most: past them the walk stops and the list
// ends with a note saying so. The list is made again after every run, and
// a sidebar of more files than this is no longer read anyway. Every other
// entry the walk looks at and lists nothing for (a file of another kind, a
// link that leads out or to a folder already read, a folder it does not
// enter) counts toward it as a listed file does: such entries cost as much.
inline constexpr std::size_t kListedFiles = 10000;

// A "files" answer comes to at most this many bytes as JSON, its notes
// included: ten thousand files of long names in deep folders would
// otherwise make an answer too large to send, and the sidebar would list
// nothing. The files past it are left out and the note says how many are
// listed.
inline constexpr std::size_t kListedFileBytes = std::size_t{512} << 10;

// Folders below the root one listing reads at most: the folders found past
// them are not read and the list ends with a note saying so. Each folder is
// read once however many links reach it, so this bounds the reads of a
// tree of many empty folders, where the file limit never comes.
inline constexpr std::size_t kSearchedFolders = 10000;

}  // namespace zelk::workspace
