// The peer run's tables built straight from the generated files, outside the
// clock: the stand-in for `load` while a session cannot load them itself,
// and the pivot input, which the files do not hold.
#pragma once

#include <string>

#include "engine/values/collection.h"

namespace zelk::peers {

// The generated sales file: id int, region text, product text, day date,
// qty int, price decimal, discount decimal? (blank where the cell is empty).
values::Table read_sales(const std::string& path);
// The generated products file: product text, category text, weight decimal.
values::Table read_products(const std::string& path);
// product, quarter ("Q1".."Q4" from day) and qty of the sales table, whose
// product and qty stores it shares.
values::Table pivot_input(const values::Table& sales);

}  // namespace zelk::peers
