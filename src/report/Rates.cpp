#include "Rates.h"

#include <algorithm>

#include "Outcomes.h"

namespace report {

RateValues ratesOf(const ClassCounts& counts) {
    const RateTerms terms{static_cast<double>(counts.i), static_cast<double>(counts.r),
                          static_cast<double>(counts.uh), static_cast<double>(counts.uo),
                          static_cast<double>(counts.ne)};
    RateValues values;
    for (std::size_t k = 0; k < kRateCount; ++k) values[k] = kRates[k].value(terms);
    return values;
}

std::vector<std::size_t> listLineRates() {
    std::vector<std::size_t> shown;
    for (std::size_t k = 0; k < kRateCount; ++k) {
        if (kRates[k].lines == ListLines::Show) shown.push_back(k);
    }
    return shown;
}

std::string docLine(const Rate& rate) {
    std::size_t longest = 0;
    for (const Rate& each : kRates) longest = std::max(longest, each.name.size());
    std::string line(rate.name);
    line.resize(longest, ' ');
    line += " = ";
    line += rate.formula;
    return line;
}

}  // namespace report
