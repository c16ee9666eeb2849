// The color module's member list.
#include "engine/stdlib/color/color.h"

namespace zelk::stdlib::color {

Members members() {
  Members list = function_members();
  list.push_back(interpolate_member());
  for (ModuleMember& rule : rule_members()) list.push_back(std::move(rule));
  return list;
}

}  // namespace zelk::stdlib::color
