#include "Error.h"

namespace base {

// Out of line, so that the class has one home for its type information: the windows tell the
// user's errors from the program's faults by it, whichever library threw.
Error::~Error() = default;

}  // namespace base
