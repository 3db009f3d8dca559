/*
 * Runs parseInt32 over a table of texts and expects the exact number or nullopt, at both ends of
 * the 32-bit range and for malformed input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "base/Integer.h"

namespace base {
namespace {

TEST(IntegerTest, ReadsSignedDecimalsWithin32BitsAndNothingElse) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> value;
    };
    // The least value is spelled -2147483647 - 1 because 2147483648 does not fit a 32-bit int
    // before the minus is applied.
    const Case cases[] = {
        {"0", 0},
        {"044", 44},
        {"+7", 7},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"١", std::nullopt},  // a digit, but not an ASCII one
    };
    for (const Case& c : cases) EXPECT_EQ(parseInt32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace base
