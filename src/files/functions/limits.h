// Limits of the file functions.
#pragma once

#include <cstddef>

namespace zelk::file_bridge {

// A loaded text of at least this many bytes is held once for all the cells
// of the very same bytes (a shared string in every cell of a sheet); shorter
// ones are coded by their column, which looks no further.
inline constexpr size_t kSharedTextBytes = 64;

// At most this many inferred loads are kept from a check for the run that
// follows, each holding its table's columns until the run takes them, and
// all of them at most kKeptLoadBytes together: past it the oldest go, and a
// load that holds more alone is not kept (its run reads the file again).
inline constexpr size_t kKeptLoads = 4;
inline constexpr size_t kKeptLoadBytes = size_t{256} << 20;

// What checks and runs learned of files is kept for at most this many
// questions (a load's schema for its declared columns, read whole or from
// the first part, open's table type, or the failure asking met), until the
// file changes: the editor checks on every pause in typing, and a script
// loading more files than this reads the rest again on every check.
inline constexpr size_t kLearnedAnswers = 64;
// An answer is kept only up to this many bytes (its schema text and
// warnings; a table type's names), so that all of them together stay small;
// a larger one is asked again.
inline constexpr size_t kLearnedAnswerBytes = 1 << 20;
// And all the answers kept hold at most this many bytes together: past
// it the oldest go, so that many large answers (wide files' schemas, each
// under the bound above) don't pile up.
inline constexpr size_t kLearnedBytes = size_t{16} << 20;

// At most this many reads a check's time ran out in are set aside on one
// thread (the editor's checks all run on one) for the checks after it to
// go on with; past it the oldest is abandoned. Each holds what it read so
// far, as the reader's cache would once it ended, and one check sets aside
// at most one read.
inline constexpr size_t kReadsSetAside = 2;

// A check made before any run opens a table-workbench file (and evaluates
// its formulas) to learn its columns only when the file has at most this
// many bytes, looked at before it is read; a larger one is left to the run,
// which keeps its table type for the checks after it.
inline constexpr size_t kCheckedTableFileBytes = size_t{64} << 20;

}  // namespace zelk::file_bridge
