// The frame's one reading of the blacklist for many exchanges at once, against the
// generator's search for one: for every exchange the input names, both must find the same
// numbers, whatever the text.
//
// The input is the blacklist's text; the exchanges asked about are those it names (the
// digits before each "-"), a few fixed ones besides.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "phonelist/Generator.h"
#include "sample/BlacklistScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::set<std::int32_t> named{0, 4, 44, 144, 2147483647};
    for (std::size_t dash = text.find('-'); dash != std::string_view::npos && named.size() < 24;
         dash = text.find('-', dash + 1)) {
        std::int64_t value = 0;
        std::int64_t weight = 1;
        for (std::size_t k = 1; k <= 10 && k <= dash; ++k) {
            const char c = text[dash - k];
            if (c < '0' || c > '9') break;
            value += (c - '0') * weight;
            weight *= 10;
            if (value <= INT32_MAX) named.insert(static_cast<std::int32_t>(value));
        }
    }
    const std::vector<std::int32_t> stations(named.begin(), named.end());
    const auto found = sample::numbersInTextOfEach(stations, text);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (found[i] != phonelist::numbersInText(stations[i], text)) std::abort();
    }
    return 0;
}
