// The random module: nine members drawing from the process-wide generator
// (generator.h): decimals, integers, choices, samples, shuffles, and arrays
// and matrices of draws.
#pragma once

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::random {

// rand, randint, choose, sample, shuffle, rand_array, randint_array,
// rand_matrix, randint_matrix; each spec named "random::" and the member.
Members members();

}  // namespace zelk::stdlib::random
