/*
 * Splits the size in integers only: one pass checks and totals the measures, a second takes floors
 * and remainders, and a stable sort decides who gets the units still missing.
 */
#include "Allocation.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace sample {

std::vector<std::uint32_t> proportionalAllocation(const std::vector<std::uint64_t>& measures,
                                                  std::uint32_t size) {
    std::uint64_t total = 0;
    for (const std::uint64_t measure : measures) {
        // Subtraction and division test the limits before the sum and the product are formed, so
        // the test itself cannot wrap.
        if (measure > std::numeric_limits<std::uint64_t>::max() - total ||
            (size != 0 && measure > std::numeric_limits<std::uint64_t>::max() / size)) {
            throw std::logic_error("proportionalAllocation: measures too large");
        }
        total += measure;
    }
    if (total == 0) throw std::logic_error("proportionalAllocation: no measure");

    std::vector<std::uint32_t> parts(measures.size());
    std::vector<std::uint64_t> remainders(measures.size());
    std::uint64_t given = 0;
    for (std::size_t h = 0; h < measures.size(); ++h) {
        const std::uint64_t scaled = measures[h] * size;
        parts[h] = static_cast<std::uint32_t>(scaled / total);
        remainders[h] = scaled % total;
        given += parts[h];
    }
    std::vector<std::size_t> order(measures.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Measures 1, 1, 2 and size 5 give floors 1, 1, 2 and remainders 1, 1, 2 of 4; the unit left
    // goes to the third, for 1, 1, 3.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    // Fewer units are left than strata, since each stratum lost less than one.
    for (std::size_t i = 0; given < size; ++i, ++given) ++parts[order[i]];
    return parts;
}

}  // namespace sample
