// The registry as rows: one per standard module, in the order of the name
// list, saying how the module is written, which builder makes its native
// members and where its source text is. A module whose members are not
// built yet has no builder; it plugs in by naming its builder in its row.
#include "engine/stdlib/registry.h"

#include <iterator>

#include "engine/stdlib/bitstring.h"
#include "engine/stdlib/blob/blob.h"
#include "engine/stdlib/calculus/calculus.h"
#include "engine/stdlib/calendar/calendar.h"
#include "engine/stdlib/color/color.h"
#include "engine/stdlib/engineering/engineering.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/fx/fx.h"
#include "engine/stdlib/linalg/linalg.h"
#include "engine/stdlib/math/math.h"
#include "engine/stdlib/random/random.h"
#include "engine/stdlib/regex/regex.h"
#include "engine/stdlib/shipping.h"
#include "engine/stdlib/stats/stats.h"
#include "engine/stdlib/testing.h"
#include "engine/stdlib/text/text.h"

namespace zelk::stdlib {

namespace {

enum class Written { Natively, InLanguage };

using SourceText = std::string_view (*)();

struct ModuleRow {
  std::string_view name;
  Written written;
  MemberBuilder members;  // null: not built yet
  SourceText source;      // InLanguage only; null: no functions written yet
};

constexpr ModuleRow kModules[] = {
    {"math", Written::InLanguage, math::members, math::source},
    {"stats", Written::InLanguage, stats::members, stats::source},
    {"finance", Written::InLanguage, finance::members, finance::source},
    {"fx", Written::Natively, fx::members, nullptr},
    {"calendar", Written::InLanguage, calendar::members, calendar::source},
    {"linalg", Written::Natively, linalg::members, nullptr},
    {"calculus", Written::Natively, calculus::members, nullptr},
    {"random", Written::Natively, random::members, nullptr},
    {"text", Written::Natively, text::members, nullptr},
    {"engineering", Written::Natively, engineering::members, nullptr},
    {"color", Written::Natively, color::members, nullptr},
    {"regex", Written::Natively, regex::members, nullptr},
    {"shipping", Written::Natively, shipping::members, nullptr},
    {"bitstring", Written::Natively, bitstring::members, nullptr},
    {"blob", Written::Natively, blob::members, nullptr},
    {"testing", Written::Natively, testing::members, nullptr},
};

constexpr bool rows_follow_the_name_list() {
  if (std::size(kModules) != kModuleNames.size()) return false;
  for (size_t i = 0; i < kModuleNames.size(); ++i)
    if (kModules[i].name != kModuleNames[i]) return false;
  return true;
}
static_assert(rows_follow_the_name_list(), "one registry row per standard module, in the name list's order");

const ModuleRow* find_row(std::string_view module) {
  for (const ModuleRow& row : kModules)
    if (row.name == module) return &row;
  return nullptr;
}

}  // namespace

std::optional<Members> native_members(std::string_view module) {
  const ModuleRow* row = find_row(module);
  if (!row || row->written != Written::Natively || !row->members) return std::nullopt;
  return row->members();
}

Members native_extras(std::string_view module) {
  const ModuleRow* row = find_row(module);
  if (!row || row->written != Written::InLanguage || !row->members) return {};
  return row->members();
}

std::optional<std::string_view> stored_source(std::string_view module) {
  const ModuleRow* row = find_row(module);
  if (!row || row->written != Written::InLanguage) return std::nullopt;
  return row->source ? row->source() : std::string_view();
}

}  // namespace zelk::stdlib
