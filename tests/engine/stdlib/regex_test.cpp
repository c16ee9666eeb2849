// The regex module's own code around PCRE2: the match walk (where each
// search starts, which empty matches count, the steps its searches share),
// the replacement template, and PCRE2's failures in the module's words.
#include "engine/stdlib/regex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/regex/pattern.h"
#include "engine/values/value.h"

namespace zelk::stdlib::regex {
namespace {

using values::ExpressionError;
using Spans = std::vector<std::pair<size_t, size_t>>;

Spans walk(std::string_view text, std::string_view source) {
  const Pattern pattern = Pattern::compile(source);
  Spans spans;
  for (Matches match(pattern, text); match.next();) spans.emplace_back(match.start(), match.end());
  return spans;
}

// The message a call throws, or "" when it throws none.
template <class Call>
std::string failure(Call call) {
  try {
    call();
  } catch (const ExpressionError& e) {
    return e.message;
  }
  return "";
}

TEST(RegexMatches, WalkByTheIterationRules) {
  struct Case {
    const char* text;
    const char* pattern;
    Spans spans;  // byte ranges
  };
  const Case cases[] = {
      // Leftmost-first: the first alternative that matches wins.
      {"abc", "a|ab", {{0, 1}}},
      {"a1b22", "[0-9]+", {{1, 2}, {3, 5}}},
      // Empty matches at every boundary, the end included.
      {"abc", "x*", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"", "x*", {{0, 0}}},
      // After an empty match the next search starts one character on,
      // not one byte: "é" and "€" are two and three bytes.
      {"é€", "x*", {{0, 0}, {2, 2}, {5, 5}}},
      // An empty match where the previous match ended is not reported.
      {"baaa", "a*", {{0, 0}, {1, 4}}},
      {"aXbX", "X|", {{0, 0}, {1, 2}, {3, 4}}},
      {"ab", "a|", {{0, 1}, {2, 2}}},
      // After a non-empty match the next search starts at its end.
      {"aaaa", "aa", {{0, 2}, {2, 4}}},
      // Later searches see the text before their start (look-behind) but
      // "^" still means the start of the whole text.
      {"abab", "(?<=a)b", {{1, 2}, {3, 4}}},
      {"aaa", "^a", {{0, 1}}},
      {"a\nb", "(?m)^\\w", {{0, 1}, {2, 3}}},
      // \b between the characters of a word in another script.
      {"été x", "\\b", {{0, 0}, {5, 5}, {6, 6}, {7, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(walk(c.text, c.pattern), c.spans);
  }
}

TEST(RegexMatches, GroupsOfTheCurrentMatch) {
  const Pattern pattern = Pattern::compile("(a)|(b)");
  ASSERT_EQ(pattern.group_count(), 2u);
  Matches match(pattern, "ba");
  ASSERT_TRUE(match.next());
  EXPECT_EQ(match.group(0), "b");
  EXPECT_EQ(match.group(1), std::nullopt);  // did not take part
  EXPECT_EQ(match.group(2), "b");
  EXPECT_EQ(match.group(3), std::nullopt);  // does not exist
  ASSERT_TRUE(match.next());
  EXPECT_EQ(match.group(1), "a");
  EXPECT_EQ(match.group(2), std::nullopt);
  EXPECT_FALSE(match.next());
  EXPECT_FALSE(match.next());
}

// The first match's expansion.
std::string expanded(std::string_view text, std::string_view source, std::string_view replacement) {
  const Pattern pattern = Pattern::compile(source);
  Matches match(pattern, text);
  if (!match.next()) return "(no match)";
  std::string out;
  Replacement(pattern, replacement).append(out, match);
  return out;
}

TEST(RegexReplacement, TemplateExpansion) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"ab", "(a)(b)", "no dollar", "no dollar"},
      {"ab", "(a)(b)", "$2$1", "ba"},
      {"ab", "(a)(b)", "$0|$00", "ab|ab"},
      {"ab", "(a)(b)", "$$1 $$$1", "$1 $a"},
      // The longest run of name characters is the name.
      {"ab", "(a)(b)", "$1a|${1}a", "|aa"},
      {"ab", "(a)(b)", "$1_x$2", "b"},
      // Names come before numbers; a name may hold any script's letters
      // and digits, but only ASCII digits make a number.
      {"ab", "(?<first>a)(?<é>b)", "$é$first${first}", "baa"},
      {"ab", "(a)(b)", "$١|$²", "|$²"},
      // A group that does not exist or did not take part inserts nothing.
      {"ab", "(a)(b)", "[$3][$99999999999999999999][${nope}][${a b}]", "[][][][]"},
      {"b", "(a)|(b)", "[$1][$2]", "[][b]"},
      // Duplicate names: the first of them that took part.
      {"b", "(?J)(?<n>a)|(?<n>b)", "[$n]", "[b]"},
      // A "$" that starts no reference stands for itself.
      {"ab", "(a)(b)", "$", "$"},
      {"ab", "(a)(b)", "a$", "a$"},
      {"ab", "(a)(b)", "$-$ $.", "$-$ $."},
      {"ab", "(a)(b)", "${}|${1|${", "${}|${1|${"},
      {"ab", "(a)(b)", "${1}}", "a}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.replacement);
    EXPECT_EQ(expanded(c.text, c.pattern, c.replacement), c.expected);
  }
}

TEST(RegexFailures, CompileFailuresInTheModulesWords) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  const Case cases[] = {
      {"(", R"~(Invalid regex pattern "(": Parsing error at position 1: missing closing parenthesis)~"},
      {"ab)", R"~(Invalid regex pattern "ab)": Parsing error at position 2: unmatched closing parenthesis)~"},
      // The position counts bytes.
      {"é[z-a]",
       R"~(Invalid regex pattern "é[z-a]": Parsing error at position 5: range out of order in character class)~"},
      {"\\C", R"~(Invalid regex pattern "\\C": Parsing error at position 2: using \C is disabled by the application)~"},
      {"a\n(", R"~(Invalid regex pattern "a\n(": Parsing error at position 3: missing closing parenthesis)~"},
      {"((a{1000}){1000}){1000}",
       R"~(Invalid regex pattern "((a{1000}){1000}){1000}": Error compiling regex: regular expression is too large)~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(failure([&] { Pattern::compile(c.pattern); }), c.message);
  }
}

TEST(RegexFailures, SearchFailuresFailTheWalk) {
  const std::string runaway = std::string(30, 'a') + "!";
  struct Case {
    std::string text;
    const char* pattern;
    const char* message;
  };
  const Case cases[] = {
      {runaway, "^(a+)+$", "The regex failed to run: Max limit for backtracking count exceeded"},
      // Found once, then failing on the next search.
      {"a " + runaway, "a |(a+)+$", "The regex failed to run: Max limit for backtracking count exceeded"},
      {std::string(200, 'a'), "(*NO_START_OPT)(*LIMIT_DEPTH=10)(a|b)*c",
       "The regex failed to run: Max stack size exceeded for backtracking"},
      {std::string(200, 'a'), "(*NO_START_OPT)(*LIMIT_HEAP=1)(a|b)*c",
       "The regex failed to run: Max stack size exceeded for backtracking"},
      {"a\xff", "a", "The regex failed to run: Error executing regex: UTF-8 error: illegal byte (0xfe or 0xff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(failure([&] { walk(c.text, c.pattern); }), c.message);
  }
}

TEST(RegexFailures, BacktrackingMemoryAtItsLimit) {
  // Each character of ^(.)*$ holds a backtracking frame until the end.
  EXPECT_EQ(walk(std::string(200'000, 'a'), "^(.)*$").size(), 1u);
  EXPECT_EQ(failure([] { walk(std::string(300'000, 'a'), "^(.)*$"); }),
            "The regex failed to run: Max stack size exceeded for backtracking");
}

// A walk's searches share one budget: a walk that needs exactly its budget
// runs to the end, one step less fails, whether the steps go to a runaway
// pattern that never matches or to many small matches.
TEST(RegexLimits, AWalkRunsToItsStepBudgetAndNoFurther) {
  struct Case {
    std::string text;
    const char* pattern;
  };
  const Case cases[] = {
      {"aaaaaaaaaaaa-aaaaaaaaaaaa-aaaaaaaaaaaa-", "(a|aa)*\\d"},
      {"a1 b22 c333 d4444", "[0-9]+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const Pattern pattern = Pattern::compile(c.pattern);
    const auto run = [&](uint64_t budget) {
      Matches match(pattern, c.text, budget);
      while (match.next()) {
      }
      return match.steps();
    };
    const uint64_t needed = run(UINT64_MAX);
    ASSERT_GT(needed, 0u);
    EXPECT_EQ(run(needed), needed);
    EXPECT_EQ(failure([&] { run(needed - 1); }), "The regex failed to run: Max limit for steps in one call exceeded");
  }
}

// An ordinary pattern over 2 MB of text needs more steps than a call's fixed
// part, and the default budget, which grows with the text, lets it finish.
TEST(RegexLimits, TheDefaultBudgetGrowsWithTheText) {
  std::string words;
  for (int i = 0; i < 200'000; ++i) words += "word word ";
  const Pattern pattern = Pattern::compile("\\w+$");
  Matches match(pattern, words);
  EXPECT_FALSE(match.next());
  EXPECT_GT(match.steps(), kRegexCallSteps);
  EXPECT_LE(match.steps(), step_budget(words.size()));
  // PCRE2's own limit of one search ends a single runaway search first.
  const std::string runaway = std::string(30, 'a') + "!";
  EXPECT_EQ(failure([&] { walk(runaway, "^(a+)+$"); }),
            "The regex failed to run: Max limit for backtracking count exceeded");
}

// The members' bodies, past the call check: arguments that are no texts.
TEST(RegexMembers, RunTimeArgumentsMustBeTexts) {
  const Members members = regex::members();
  for (const ModuleMember& member : members) {
    SCOPED_TRACE(member.name);
    std::vector<values::Value> args(*member.spec.max_args, values::Value::text("a"));
    args.back() = values::Value::integer(1);
    EXPECT_EQ(failure([&] { member.spec.implementation.eager_body()(args); }),
              "regex " + member.name + "() takes text.");
  }
}

// The error a script raises, from its check or else from its run.
ExpressionError script_error(const std::string& script, bool* at_check) {
  eval::Calculator calc = eval::Calculator::with_functions(eval::default_functions());
  *at_check = true;
  try {
    calc.check(script);
    *at_check = false;
    calc.eval(script);
  } catch (const ExpressionError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return ExpressionError("");
}

// Where and how a script's call fails: a constant pattern at check time, a
// computed one at run time, both at the call's position, which is where the
// call check puts its own argument-count error.
TEST(RegexMembers, ErrorsCarryTheCallsPosition) {
  bool at_check = false;
  const std::optional<uint64_t> call =
      script_error("import \"regex\" as re\nlet x = re::find(\"a\")", &at_check).position;
  ASSERT_TRUE(call && at_check);
  struct Case {
    const char* call;
    bool at_check;
    values::ErrorCategory category;
    const char* message;
  };
  const std::string invalid = R"(Invalid regex pattern "(": Parsing error at position 1: missing closing parenthesis)";
  const Case cases[] = {
      {R"(re::find("a", "("))", true, values::ErrorCategory::Value, invalid.c_str()},
      {R"(re::find("a", concat("(")))", false, values::ErrorCategory::Value, invalid.c_str()},
      {R"(re::find(1, "a"))", true, values::ErrorCategory::Type, "regex find() takes 2 text arguments."},
      {R"(re::find("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", "^(a+)+$"))", false, values::ErrorCategory::Value,
       "The regex failed to run: Max limit for backtracking count exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const ExpressionError e = script_error(std::string("import \"regex\" as re\nlet x = ") + c.call, &at_check);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(at_check, c.at_check);
    EXPECT_EQ(e.position, call);
    EXPECT_EQ(e.category.value_or(values::ErrorCategory::Value), c.category);
  }
}

}  // namespace
}  // namespace zelk::stdlib::regex
