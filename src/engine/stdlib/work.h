// What a member's own loops cost, charged to the run budget on this thread.
//
// A check hands a member its arguments after charging a step for every
// element there is to walk in them (RunBudget::spend_walk), so a member
// that walks its input once costs what it was charged. A member that does
// more pays for the rest itself, before or as it does it: a search that
// sums every cash flow at each rate it tries, an elimination that updates
// every row once a column, a kernel that makes a second and third pass, an
// element whose step is a power or an exponential. The charge is the
// budget's step (about one evaluated node's worth of work), so a check
// leaves such a call to the run as soon as it would cross its steps, with
// what it spent given back; and it reads the budget's clock as steps do,
// so past the time, or once a stop was asked, the call ends inside the
// loop. With no budget on the thread a charge costs a thread-local load.
#pragma once

#include <cstdint>

#include "engine/runtime/run_budget.h"

namespace zelk::stdlib {

// Charges `steps` of work, ahead of doing it; throws once the budget was
// crossed, is past its time or was asked to stop.
inline void charge_work(uint64_t steps) { eval::RunBudget::spend_steps_here(steps); }

}  // namespace zelk::stdlib
