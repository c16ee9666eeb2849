// Loads kept from a check for the run that follows, and what checks and
// runs learned of files, each in one process-wide FileKeyedList. An entry's
// identity is the reader cache's key (device and inode, size, modification
// and change time, sheet and the reader the name picks) and what was asked
// of the file, so an edited file (another size, modification or change
// time, or another inode) or another question never meets a kept entry,
// and a file named another way (./data.csv, a//data.csv, a link) is the same
// file: what is told of it names it as the script asking does. What is
// kept is keyed by the file its read opened (tabular::read_key over the
// reads noted while it was made); the file the name leads to now only
// looks up what is kept.
#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/beneath/noted_reads.h"
#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/run_budget.h"
#include "engine/runtime/set_aside.h"
#include "files/inference/limits.h"
#include "files/functions/column_reading.h"
#include "files/functions/limits.h"
#include "files/functions/loading.h"
#include "files/functions/trial_run.h"
#include "files/readers/cache.h"

namespace zelk::file_bridge {

namespace {

using csv_inference::DeclaredColumn;

// An inferring load a check made, waiting for its run to take it. The load
// of a file takes the place of any other of that file: at most one file's
// columns wait for a run. Its size is taken when it is kept (a load taken
// by its run leaves an empty entry that still counts until it goes).
struct Waiting {
  tabular::CacheKey key;
  std::vector<DeclaredColumn> declared;
  std::unique_ptr<InferringLoad> load;
  size_t held = 0;

  size_t bytes() const { return held; }

  bool is(const tabular::CacheKey& file, std::span<const DeclaredColumn> columns) const {
    return key == file && std::equal(declared.begin(), declared.end(), columns.begin(), columns.end());
  }
};

// What was asked of a file: a load's schema read whole or from the file's
// first part (for its declared columns), or open's table.
enum class Question : uint8_t { Whole, FirstPart, Table };

// The answer one question about one version of a file got: a schema with
// the warnings it gave (told again on every answer), a table type, or the
// failure asking it met.
struct Learned {
  tabular::CacheKey key;
  Question question = Question::Whole;
  std::vector<DeclaredColumn> declared;
  std::string schema;
  std::vector<std::string> warnings;
  std::optional<values::Type> table;
  std::optional<std::string> failure;

  bool answers(const tabular::CacheKey& file, Question asked, std::span<const DeclaredColumn> columns) const {
    return key == file && question == asked && std::equal(declared.begin(), declared.end(), columns.begin(), columns.end());
  }
  // A newer version of a file puts every answer about an older one out,
  // and an answer its question's earlier one.
  bool replaces(const Learned& older) const {
    if (!key.replaces(older.key)) return false;
    return key != older.key || (question == older.question && declared == older.declared);
  }
  // What it holds, which stays as it is while it is kept.
  size_t bytes() const {
    size_t n = sizeof(Learned) + key.path.size() + schema.size() + (failure ? failure->size() : 0);
    for (const auto& [name, type] : declared) n += sizeof(DeclaredColumn) + name.size() + type.size();
    for (const std::string& warning : warnings) n += sizeof(std::string) + warning.size();
    if (table && table->fields())
      for (const values::TypeParam& field : *table->fields())
        n += (field.label ? field.label->size() : 0) + sizeof(values::Type);
    return n;
  }
};

tabular::FileKeyedList<Waiting>& waiting() {
  static tabular::FileKeyedList<Waiting> instance;
  return instance;
}

tabular::FileKeyedList<Learned>& learned() {
  static tabular::FileKeyedList<Learned> instance;
  return instance;
}

// What was learned, noted as a read of the file it was learned of.
std::optional<Learned> recall(const tabular::CacheKey& key, Question question,
                              std::span<const DeclaredColumn> declared = {}) {
  std::optional<Learned> known = learned().scan([&](const std::vector<Learned>& entries) -> std::optional<Learned> {
    for (const Learned& entry : entries)
      if (entry.answers(key, question, declared)) return entry;
    return std::nullopt;
  });
  if (known) beneath::note_read(key.path, known->key.file);
  return known;
}

// Keeps the answer, unless it is too large to keep (then the question is
// asked again the next time).
void keep(Learned answer) {
  if (answer.bytes() <= kLearnedAnswerBytes) learned().insert(std::move(answer), kLearnedAnswers, kLearnedBytes);
}

Learned answer_to(const tabular::CacheKey& key, Question question, std::span<const DeclaredColumn> declared = {}) {
  return Learned{key, question, {declared.begin(), declared.end()}, {}, {}, std::nullopt, std::nullopt};
}

// A text told of the file named `was` ("{was}: ..."), naming it `now`.
std::string named(std::string text, const std::string& was, const std::string& now) {
  if (was == now) return text;
  const std::string before = values::message_text(was);
  if (text.starts_with(before) && text.compare(before.size(), 2, ": ") == 0)
    text.replace(0, before.size(), values::message_text(now));
  return text;
}

// A schema answered for a script naming the file `path`: its warnings told
// again, or its failure thrown.
std::string told(Learned known, const std::string& path) {
  if (known.failure) throw FileError{named(std::move(*known.failure), known.key.path, path)};
  for (std::string& warning : known.warnings) values::warn(named(std::move(warning), known.key.path, path));
  return std::move(known.schema);
}

// What `read` made, and the answer to `question` about the file it read:
// filled from it by `fill`, or given the FileError `read` threw as its
// failure, and kept under that file's key when the reads noted meanwhile
// read one version of one file (`read_from` gets it, none otherwise). A
// trial run's failure, which may have been cut short, is not kept.
template <class Read, class Fill>
auto learned_from(const std::string& path, const std::optional<std::string>& sheet, Question question,
                  std::span<const DeclaredColumn> declared, const Read& read, const Fill& fill,
                  std::optional<tabular::CacheKey>* read_from = nullptr) {
  const beneath::NotedReads reads;
  // The answer, filled by `answer`, kept under the file read.
  const auto kept = [&](const auto& answer) {
    std::optional<tabular::CacheKey> key = tabular::read_key(path, sheet, reads.reads());
    if (key) {
      Learned known = answer_to(*key, question, declared);
      answer(known);
      keep(std::move(known));
    }
    return key;
  };
  decltype(read()) made;
  try {
    made = read();
  } catch (FileError& error) {
    if (!TrialRun::active()) kept([&](Learned& known) { known.failure = error.text; });
    throw;
  }
  std::optional<tabular::CacheKey> key = kept([&](Learned& known) { fill(known, made); });
  if (read_from) *read_from = std::move(key);
  return made;
}

// A check's read of a file that its time ran out in, set aside with all it
// read so far (eval::SetAside) for the next check on this thread to go on
// with, or for the run to take to its end.
struct ReadAside {
  ReadAside(tabular::CacheKey file, std::span<const DeclaredColumn> columns, const std::string& path,
            const std::optional<std::string>& sheet)
      : key(std::move(file)), declared(columns.begin(), columns.end()), read([this, path, sheet] {
          const beneath::NotedReads reads;
          noted = &reads;
          try {
            load = std::make_unique<InferringLoad>(path, sheet, declared);
          } catch (...) {
            ended(reads);
            throw;
          }
          ended(reads);
        }) {}

  tabular::CacheKey key;
  std::vector<DeclaredColumn> declared;
  std::unique_ptr<InferringLoad> load;  // once the read ended
  // What the read read: noted on its own stack while it goes on, kept here
  // once it ended.
  const beneath::NotedReads* noted = nullptr;
  std::vector<beneath::NotedRead> read_files;
  eval::SetAside read;

  bool is(const tabular::CacheKey& file, std::span<const DeclaredColumn> columns) const {
    return key == file && std::equal(declared.begin(), declared.end(), columns.begin(), columns.end());
  }

  // What the read read so far, told to the reads noted on the stack going
  // on with it (a check reading the file once needs to know the file as
  // much as the one that began the read). Once it opened its file, the
  // read is of that file: found by that file's key from then on, whatever
  // the name led to when it began.
  void tell_reads() {
    const std::vector<beneath::NotedRead>& so_far = noted ? noted->reads() : read_files;
    for (const beneath::NotedRead& file : so_far) beneath::note_read(file.path, file.stamp);
    if (const std::optional<beneath::FileStamp> file = beneath::only_file(so_far)) key.file = *file;
  }

 private:
  void ended(const beneath::NotedReads& reads) {
    read_files = reads.reads();
    noted = nullptr;
  }
};

// This thread's reads set aside, oldest first: a read goes on only on the
// thread whose stack holds it, so each thread keeps its own, and abandons
// what is left when it ends.
class ReadsAside {
 public:
  ReadsAside() {
    // Per-thread objects go in the reverse order of their first use, and
    // abandoning a read at the thread's end swaps its warnings and releases
    // the values it read: those must go after this.
    (void)values::current_warnings();
    (void)values::Value::text(std::string(64, ' '));
  }
  ReadsAside(const ReadsAside&) = delete;
  ReadsAside& operator=(const ReadsAside&) = delete;
  ~ReadsAside() { clear(); }

  // The read of this version of the file for these columns, if one is set
  // aside; a read of another version of the file is abandoned.
  ReadAside* find(const tabular::CacheKey& key, std::span<const DeclaredColumn> declared) {
    ReadAside* found = nullptr;
    std::vector<std::unique_ptr<ReadAside>> stale;
    for (auto& read : reads_) {
      if (read->is(key, declared))
        found = read.get();
      else if (read->key.same_file(key) && read->key != key)
        stale.push_back(std::move(read));
    }
    std::erase(reads_, nullptr);
    return found;
  }

  // A new read set aside, the oldest abandoned past kReadsSetAside.
  ReadAside& begin(const tabular::CacheKey& key, std::span<const DeclaredColumn> declared, const std::string& path,
                   const std::optional<std::string>& sheet) {
    std::vector<std::unique_ptr<ReadAside>> stale;
    while (reads_.size() >= kReadsSetAside) {
      stale.push_back(std::move(reads_.front()));
      reads_.erase(reads_.begin());
    }
    reads_.push_back(std::make_unique<ReadAside>(key, declared, path, sheet));
    return *reads_.back();
  }

  void drop(const ReadAside& read) {
    std::vector<std::unique_ptr<ReadAside>> gone;
    for (auto& kept : reads_)
      if (kept.get() == &read) gone.push_back(std::move(kept));
    std::erase(reads_, nullptr);
  }

  // Abandons every read, the newest first.
  void clear() {
    std::vector<std::unique_ptr<ReadAside>> all;
    all.swap(reads_);
    while (!all.empty()) all.pop_back();
  }

 private:
  std::vector<std::unique_ptr<ReadAside>> reads_;
};

ReadsAside& reads_aside() {
  thread_local ReadsAside reads;
  return reads;
}

// The file's inferring load, read straight through, or under a budget
// that may run out (a check's) on a stack of its own: set aside when the
// budget's time runs out or a stop is asked (the budget's poll then
// throws), and gone on with by the next load of that version of the file
// on this thread, a run's too, which takes it to its end.
std::unique_ptr<InferringLoad> read_load(const tabular::CacheKey& key, const std::string& path,
                                         const std::optional<std::string>& sheet,
                                         std::span<const DeclaredColumn> declared) {
  ReadsAside& aside = reads_aside();
  ReadAside* read = aside.find(key, declared);
  if (read == nullptr && eval::RunBudget::current() == nullptr)
    return std::make_unique<InferringLoad>(path, sheet, declared);
  // Past its time already: nothing is begun, and a read set aside stays so.
  eval::RunBudget::poll_here();
  if (read == nullptr) read = &aside.begin(key, declared, path, sheet);
  for (;;) {
    bool ended = false;
    try {
      ended = read->read.go_on();
    } catch (...) {
      read->tell_reads();
      aside.drop(*read);
      throw;
    }
    read->tell_reads();
    if (ended) break;
    eval::RunBudget::poll_here();
  }
  std::unique_ptr<InferringLoad> load = std::move(read->load);
  aside.drop(*read);
  // What it warned was its own while it read; it names the file as the
  // load that ended it does.
  load->rename(path);
  load->warn();
  return load;
}

// The inferring load of the file, its schema or failure kept as the
// answer to the whole file's question about the file it read (`read_from`
// its key). `key` is the file the name leads to now, which finds a read of
// it set aside.
std::unique_ptr<InferringLoad> learned_load(const std::optional<tabular::CacheKey>& key, const std::string& path,
                                            const std::optional<std::string>& sheet,
                                            std::span<const DeclaredColumn> declared,
                                            std::optional<tabular::CacheKey>* read_from = nullptr) {
  return learned_from(
      path, sheet, Question::Whole, declared,
      [&] {
        return key ? read_load(*key, path, sheet, declared) : std::make_unique<InferringLoad>(path, sheet, declared);
      },
      [](Learned& learned, const std::unique_ptr<InferringLoad>& load) {
        learned.schema = load->schema();
        learned.warnings = load->warnings();
      },
      read_from);
}

}  // namespace

std::string checked_inferred_schema(const std::string& path, const std::optional<std::string>& sheet,
                                    std::span<const DeclaredColumn> declared) {
  const std::optional<tabular::CacheKey> key = tabular::cache_key(path, sheet);
  // A check before any run learns a large file's columns from its first
  // part: only a run reads the file whole.
  const bool first_part = eval::CheckAhead::active() && key && key->file.size > csv_inference::kInferenceBytes &&
                          !sheet && !tabular::is_spreadsheet(path);
  if (key) {
    if (auto known = recall(*key, Question::Whole, declared)) return told(std::move(*known), path);
    if (first_part)
      if (auto known = recall(*key, Question::FirstPart, declared)) return told(std::move(*known), path);
  }
  if (first_part) {
    return learned_from(
        path, sheet, Question::FirstPart, declared, [&] { return first_part_schema(path, sheet, declared); },
        [](Learned& learned, const std::string& schema) { learned.schema = schema; });
  }
  std::optional<tabular::CacheKey> read_from;
  std::unique_ptr<InferringLoad> load = learned_load(key, path, sheet, declared, &read_from);
  std::string schema = load->schema();
  // A load larger than all kept loads may hold is left for its run to read
  // again: a check keeps no more than kKeptLoadBytes for the runs after it.
  const size_t bytes = load->bytes();
  if (read_from)
    waiting().insert(Waiting{std::move(*read_from), {declared.begin(), declared.end()}, std::move(load), bytes},
                     kKeptLoads, kKeptLoadBytes);
  return schema;
}

std::unique_ptr<InferringLoad> inferring_load_to_run(const std::string& path, const std::optional<std::string>& sheet,
                                                     std::span<const DeclaredColumn> declared) {
  const std::optional<tabular::CacheKey> key = tabular::cache_key(path, sheet);
  if (key) {
    std::unique_ptr<InferringLoad> taken = waiting().scan([&](std::vector<Waiting>& entries) {
      std::unique_ptr<InferringLoad> load;
      for (Waiting& entry : entries)
        if (entry.is(*key, declared) && entry.load)
          load = std::move(entry.load);
      return load;
    });
    if (taken) {
      beneath::note_read(path, key->file);
      taken->rename(path);
      taken->warn();
      return taken;
    }
  }
  // Its schema stays known for the checks that come after.
  return learned_load(key, path, sheet, declared);
}

values::Type checked_table_type(const std::string& path) {
  const std::optional<tabular::CacheKey> key = tabular::cache_key(path, std::nullopt);
  if (key) {
    if (auto known = recall(*key, Question::Table)) {
      if (known->failure) throw FileError{named(std::move(*known->failure), known->key.path, path)};
      return std::move(*known->table);
    }
    // What a check opens before any run is bounded by the file's size,
    // looked at before anything is read; the run opens it whole.
    if (eval::CheckAhead::active() && key->file.size > kCheckedTableFileBytes)
      throw FileError{fmt::format("{} is {} bytes, more than the {} a check opens before a run; run the script to "
                                  "open it.",
                                  values::message_text(path),
                                  values::format_with_commas(static_cast<int64_t>(key->file.size)),
                                  values::format_with_commas(static_cast<int64_t>(kCheckedTableFileBytes)))};
  }
  return values::type_of(values::Value::table(opened_table(path)));
}

values::Table opened_table(const std::string& path) {
  return learned_from(
      path, std::nullopt, Question::Table, {}, [&] { return load_table(path); },
      [](Learned& learned, const values::Table& table) { learned.table = values::type_of(values::Value::table(table)); });
}

void forget_kept_loads() {
  waiting().clear();
  learned().clear();
  reads_aside().clear();
}

}  // namespace zelk::file_bridge
