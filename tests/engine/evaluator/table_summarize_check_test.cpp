// Where summarize's check places its errors and which carry a category:
// scripts show only the headline.
#include <gtest/gtest.h>

#include "engine/evaluator/declared_scripts.h"
#include "engine/evaluator/run_pass.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;

DeclaredScripts sales() {
  DeclaredScripts s{{}, default_functions()};
  s.variables["t"] =
      Value::table(values::Table::make({{"region", Type::flat("text")}, {"tons", Type::flat("int")}},
                                       std::vector<std::vector<Value>>{{Value::text("North"), Value::text("South")},
                                                                       {Value::integer(1), Value::integer(2)}}));
  return s;
}

TEST(SummarizeCheck, ErrorsStandWhereTheyArise) {
  const DeclaredScripts s = sales();
  struct Case {
    std::string_view script;
    std::string_view message;
    size_t position;
    ErrorCategory category;  // the check pass gives Type to those without
  };
  const Case cases[] = {
      // A bare column is reported at its "[".
      {"summarize(t, \"n\", sum([tons]) + [tons])", "must aggregate [tons]", 32, ErrorCategory::Type},
      // A many-valued aggregate at its expression.
      {"summarize(t, \"n\", array(1))", "must be one value per group", 18, ErrorCategory::Type},
      // The rest at the call.
      {"1 + summarize(1, \"n\", count())", "first argument must be a table", 4, ErrorCategory::Type},
      {"1 + summarize(t, array(\"city\"), \"n\", count())", "Table has no column \"city\"", 4, ErrorCategory::Name},
      {"1 + summarize(t, array(\"region\", \"Region\"), \"n\", count())", "groups by \"Region\" twice", 4,
       ErrorCategory::Type},
      {"1 + summarize(t, \"Region\", count(), \"region\", count())", "would name two columns", 4, ErrorCategory::Type},
      {"1 + summarize(t, \"n\")", "takes name and expression pairs", 4, ErrorCategory::Type},
  };
  for (const Case& c : cases) {
    const values::ExpressionError e = s.check_error(c.script);
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.script << ": " << e.message;
    EXPECT_EQ(e.position, c.position) << c.script;
    EXPECT_EQ(e.category, c.category) << c.script;
  }
}

TEST(SummarizeCheck, TheBodyRefusesAValueThatIsNoTable) {
  // Only reachable without the check, as through a value the check could
  // not see.
  EXPECT_EQ(sales().unchecked_error("summarize(1, \"n\", count())").message, "summarize() requires a table.");
}

}  // namespace
}  // namespace zelk::eval
