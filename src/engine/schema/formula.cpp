// normalize_table_formula on PCRE2, whose look-behind and Unicode word
// class the pattern needs. The pattern is compiled once and only read
// afterwards; each call has its own match data.
#include "engine/schema/formula.h"

#include <memory>
#include <unordered_set>

#include "engine/pcre/handles.h"
#include "engine/values/unicode.h"
#include "engine/schema/limits.h"

namespace zelk::table_workbench {

namespace {

// An ASCII identifier directly before "::", not preceded by a word
// character (in the Unicode sense) or by "]".
constexpr std::string_view kCastPattern = R"((?<![\w\]])([A-Za-z_][A-Za-z0-9_]*)::)";

const pcre2_code* cast_pattern() {
  static const pcre::Code code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre::Code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kCastPattern.data()), kCastPattern.size(), PCRE2_UTF | PCRE2_UCP,
                      &error, &offset, nullptr));
  }();
  return code.get();
}

}  // namespace

std::string normalize_table_formula(std::string_view formula, std::span<const std::string> columns) {
  std::unordered_set<std::string> names;
  for (const std::string& column : columns) names.insert(values::unicode::to_lower(column));

  const pcre2_code* pattern = cast_pattern();
  pcre::MatchData data(pattern ? pcre2_match_data_create_from_pattern(pattern, nullptr) : nullptr);
  pcre::MatchContext context(pcre2_match_context_create(nullptr));
  if (!data || !context) return std::string(formula);
  pcre2_set_match_limit(context.get(), kFormulaMatchLimit);

  std::string out;
  out.reserve(formula.size() + 8);
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(formula.data());
  size_t copied = 0;  // formula[0, copied) is in `out`
  size_t from = 0;
  while (from <= formula.size()) {
    // A formula that is not valid UTF-8, or a runaway search, ends the
    // rewriting: the rest is copied as it is.
    const int found = pcre2_match(pattern, subject, formula.size(), from, 0, data.get(), context.get());
    if (found < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const size_t start = ovector[2], end = ovector[3];
    const std::string_view identifier = formula.substr(start, end - start);
    if (names.contains(values::unicode::ascii_lower(identifier))) {
      out.append(formula.substr(copied, start - copied));
      out += '[';
      out += identifier;
      out += "]::";
      copied = ovector[1];
    }
    from = ovector[1];
  }
  out.append(formula.substr(copied));
  return out;
}

}  // namespace zelk::table_workbench
