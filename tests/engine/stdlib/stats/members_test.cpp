// The stats module's native members as the registry hands them out: in
// declaration order, under their bare names (so the call machinery's own
// messages, such as a wrong argument count, name the bare member).
#include <gtest/gtest.h>

#include "engine/stdlib/registry.h"

namespace zelk::stdlib {
namespace {

TEST(StatsMembers, TwentySixInDeclarationOrderUnderBareNames) {
  const Members members = native_extras("stats");
  std::vector<std::string> names;
  for (const ModuleMember& member : members) {
    names.push_back(member.name);
    EXPECT_EQ(member.spec.name, member.name);
    EXPECT_TRUE(member.spec.implementation.is_eager()) << member.name;
    // Only rank's last argument may be left out.
    ASSERT_TRUE(member.spec.max_args) << member.name;
    EXPECT_EQ(member.spec.min_args + (member.name == "rank" ? 1 : 0), *member.spec.max_args) << member.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"variance",
                                             "stdev",
                                             "variance_sample",
                                             "stdev_sample",
                                             "mode",
                                             "percentile",
                                             "quartile",
                                             "large",
                                             "small",
                                             "rank",
                                             "correl",
                                             "covariance",
                                             "covariance_sample",
                                             "slope",
                                             "intercept",
                                             "rsq",
                                             "forecast_linear",
                                             "linest",
                                             "norm_dist",
                                             "norm_inv",
                                             "norm_s_dist",
                                             "norm_s_inv",
                                             "margin_of_error",
                                             "t_dist",
                                             "t_inv",
                                             "t_test"}));
  EXPECT_FALSE(native_members("stats"));
}

}  // namespace
}  // namespace zelk::stdlib
