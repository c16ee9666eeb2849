// Registrations of the built-in modules that do not exist yet. Each module's
// own source file defines its registration; when it arrives, its empty
// definition here goes.
#include "engine/functions/modules.h"

namespace zelk::eval {

void register_table(FunctionTable&) {}
void register_window(FunctionTable&) {}

}  // namespace zelk::eval
