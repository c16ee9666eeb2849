// A compact, deterministic S-expression text of syntax trees and statements,
// for tests and debugging: `a and not b or c` is
// (call or (call and a (call not b)) c).
#pragma once

#include <string>
#include <vector>

#include "engine/parser/node.h"

namespace zelk::syntax {

std::string dump(const Node& node);
std::string dump(const Statement& statement);
// Statements separated by "; ".
std::string dump(const std::vector<Statement>& statements);

}  // namespace zelk::syntax
