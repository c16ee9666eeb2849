// The thread's work watch (work_poll.h).
#include "engine/values/work_poll.h"

namespace zelk::values::detail {

constinit thread_local std::atomic<WorkWatch*> t_work_watch{nullptr};

}  // namespace zelk::values::detail
