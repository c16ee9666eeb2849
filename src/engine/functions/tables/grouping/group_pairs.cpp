// Reading group columns and name/expression pairs from a call's arguments.
#include "engine/functions/tables/grouping/group_pairs.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "engine/functions/registry/helpers.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using syntax::Node;

namespace {

// Looks only at the node itself and evaluates nothing, so an expression that would yield text
// still gives nullopt.
std::optional<std::string_view> text_literal(const Node& node) {
  const auto* literal = node.get<Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  return literal->value.as_text();
}

}  // namespace

GroupsAndPairs groups_and_pairs(const Call& call, std::string_view function) {
  GroupsAndPairs out;
  size_t first_pair = 1;
  if (call.args.size() >= 2) {
    // Any other second argument is left to be read as the first pair's name; an empty array()
    // gives no groups but still takes up its position.
    if (const auto* groups = call.args[1]->get<Call>(); groups && groups->name == "array") {
      for (const syntax::NodePtr& arg : groups->args) {
        const auto name = text_literal(*arg);
        if (!name) {
          throw fail(call, fmt::format("{}()'s group columns must be literal text, as in array(\"customer\").",
                                       function));
        }
        out.groups.emplace_back(*name);
      }
      first_pair = 2;
    }
  }
  // The clamp keeps the unsigned subtraction from wrapping when there are no arguments: 0 - min(1,
  // 0) is 0, which the next check refuses.
  const size_t rest = call.args.size() - std::min(first_pair, call.args.size());
  if (rest < 2 || rest % 2 != 0) {
    const std::string_view example = function == "summarize" ? "\"total\", sum([tons])" : "\"total\", [qty] * [price]";
    throw fail(call, fmt::format("{0}() takes name and expression pairs after the table, as in {0}(t, {1}).", function,
                                 example));
  }
  out.pairs.reserve(rest / 2);
  // The even count checked above guarantees that args[i + 1] exists; with a group list and four
  // arguments, the one pair is args[2] and args[3]. Repeated names are kept as they come.
  for (size_t i = first_pair; i < call.args.size(); i += 2) {
    const auto name = text_literal(*call.args[i]);
    if (!name) throw fail(call, fmt::format("{}()'s column names must be literal text.", function));
    out.pairs.emplace_back(*name, call.args[i + 1]);
  }
  return out;
}

}  // namespace zelk::eval::table_ops
