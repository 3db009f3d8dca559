/*
 * Looks fields up by name with a linear, case-sensitive scan of kFields.
 */
#include "Fields.h"

namespace phonelist {

int fieldIndex(std::string_view name) {
    for (int i = 0; i < kFieldCount; ++i) {
        if (kFields[static_cast<std::size_t>(i)].name == name) return i;
    }
    return -1;
}

}  // namespace phonelist
