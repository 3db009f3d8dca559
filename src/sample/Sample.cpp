/*
 * Derives from a drawn sample what it does not store: chances, written forms and the bounds of
 * each replicate in the flat numbers vector. The divisions need replicates to be above 0.
 */
#include "Sample.h"

#include <algorithm>

#include "phonelist/PhoneNumber.h"

namespace sample {

double Sample::probability(const SampledNumber& number) const {
    const Stratum& stratum = strata.at(number.stratum);
    return static_cast<double>(stratum.allocated) / static_cast<double>(stratum.frameSize);
}

// Index 793 splits into 7 and 93.
std::string Sample::writtenForm(const SampledNumber& number) const {
    return phonelist::writtenForm(strata.at(number.stratum).station, number.index / 100,
                                  number.index % 100);
}

// Ten numbers in 4 replicates give base 2 and larger 2, so the replicates begin at 0, 3, 6 and 8.
std::size_t Sample::replicateBegin(std::uint16_t r) const {
    const std::size_t base = numbers.size() / replicates;
    const std::size_t larger = numbers.size() % replicates;
    return r * base + std::min<std::size_t>(r, larger);
}

std::size_t Sample::replicateSize(std::uint16_t r) const {
    return numbers.size() / replicates + (r < numbers.size() % replicates ? 1 : 0);
}

}  // namespace sample
