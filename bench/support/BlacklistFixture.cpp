/*
 * Builds blacklist lines by cycling through stations 200 to 899.
 */
#include "BlacklistFixture.h"

#include "phonelist/PhoneNumber.h"

namespace bench {

std::vector<std::string> otherExchangesLines(int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int station = 200 + i % 700;
        // Station 244 becomes 245, so 245 turns up twice per cycle.
        if (station % 100 == 44) ++station;
        lines.push_back(phonelist::writtenForm(station, i / 100 % 100, i % 100));
    }
    return lines;
}

}  // namespace bench
