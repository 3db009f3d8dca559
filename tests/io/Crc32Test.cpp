#include <gtest/gtest.h>

#include "io/Crc32.h"

namespace io {
namespace {

TEST(Crc32Test, MatchesPublishedCheckValues) {
    struct Case {
        std::string_view input;
        std::uint32_t crc;
    };
    // 43 bytes take both the eight-byte loop and the byte loop.
    for (const Case& c :
         {Case{"", 0x00000000u}, Case{"a", 0xE8B7BE43u}, Case{"123456789", 0xCBF43926u},
          Case{"The quick brown fox jumps over the lazy dog", 0x414FA339u}}) {
        EXPECT_EQ(crc32(c.input), c.crc) << c.input;
    }
}

}  // namespace
}  // namespace io
