// ValidationError: one problem found while building a table from columns
// and rows of cell texts. Indices are 0-based. ProblemList: the problems a
// build or a load found, of which a message names the first few.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/schema/limits.h"

namespace zelk::table_workbench {

struct ColumnProblem {
  std::size_t column = 0;
  std::string message;
};

struct CellProblem {
  std::size_t row = 0;
  std::size_t column = 0;
  std::string message;
};

using ValidationError = std::variant<ColumnProblem, CellProblem>;

// "column {}: {}" or "row {}, column {}: {}", counting from 1.
std::string display_text(const ValidationError& problem);

// The line that ends a list whose last `unlisted` problems are not named:
// "\n  … and 299,980 more".
std::string more_problems(std::size_t unlisted);

// The problems found, in the order found: the first kListedProblems kept,
// every later one only counted. A file of a million bad cells thus costs a
// count, not a million messages, and every list of problems a message
// shows (a load's, an open's) is cut in the same place and words.
template <class Problem>
class ProblemList {
 public:
  void add(Problem problem) {
    if (listed_.size() < kListedProblems) listed_.push_back(std::move(problem));
    ++count_;
  }
  // The problems of `later` after these, as if added one by one: each
  // list's first problems are the first of its own, so lists joined in
  // order keep the first of all.
  void append(ProblemList later) {
    for (Problem& problem : later.listed_) {
      if (listed_.size() == kListedProblems) break;
      listed_.push_back(std::move(problem));
    }
    count_ += later.count_;
  }

  bool empty() const { return count_ == 0; }
  // Every problem found, listed or not.
  std::size_t count() const { return count_; }
  // The first problems found, at most kListedProblems.
  std::vector<Problem>& listed() { return listed_; }
  const std::vector<Problem>& listed() const { return listed_; }

  // The message: `headline`, then what `line(out, problem)` appends for each
  // problem listed, then a last line telling how many more were found.
  template <class Line>
  std::string text(std::string headline, Line&& line) const {
    for (const Problem& problem : listed_) line(headline, problem);
    if (count_ > listed_.size()) headline += more_problems(count_ - listed_.size());
    return headline;
  }

 private:
  std::vector<Problem> listed_;
  std::size_t count_ = 0;
};

using Problems = ProblemList<ValidationError>;

}  // namespace zelk::table_workbench
