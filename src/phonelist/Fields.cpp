#include "Fields.h"

namespace phonelist {

int fieldIndex(std::string_view name) {
    for (int i = 0; i < kFieldCount; ++i) {
        if (kFields[static_cast<std::size_t>(i)].name == name) return i;
    }
    return -1;
}

int characterCount(std::string_view utf8) {
    int count = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace phonelist
