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
    for (const char c : utf8) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace phonelist
