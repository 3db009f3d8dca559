#pragma once

#include <cstddef>

namespace files {

/// Length in bytes of the valid UTF-8 sequence that begins at p (no overlong forms, no
/// surrogates, nothing above U+10FFFF), or 0 when the bytes up to end do not begin one.
inline std::ptrdiff_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned lead = *p;
    if (lead < 0x80) return 1;
    std::ptrdiff_t size;
    if (lead < 0xC2) return 0;  // a continuation byte, or an overlong 2-byte form
    if (lead < 0xE0) {
        size = 2;
    } else if (lead < 0xF0) {
        size = 3;
    } else if (lead < 0xF5) {
        size = 4;
    } else {
        return 0;
    }
    if (end - p < size) return 0;
    // The range of the second byte depends on the lead byte: it rules out the overlong
    // forms, the UTF-16 surrogates and everything above U+10FFFF (Unicode table 3-7).
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead == 0xE0) {
        low = 0xA0;
    } else if (lead == 0xED) {
        high = 0x9F;
    } else if (lead == 0xF0) {
        low = 0x90;
    } else if (lead == 0xF4) {
        high = 0x8F;
    }
    if (p[1] < low || p[1] > high) return 0;
    for (std::ptrdiff_t k = 2; k < size; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
    }
    return size;
}

}  // namespace files
