/*
 * Fills a table with distinct random numbers of one station, each drawn again until neither the
 * blacklist text nor the list of numbers already used contains it, so a single draw can cost two
 * linear searches.
 */
#include "LiteralGenerate.h"

#include <algorithm>
#include <vector>

#include "phonelist/Clock.h"
#include "phonelist/Fields.h"
#include "phonelist/Generator.h"
#include "phonelist/RandomSource.h"

namespace bench {

void literalGenerate(phonelist::PhoneTable& table, std::int32_t station, std::int32_t count,
                     const std::string& blacklistText, const phonelist::Clock& clock,
                     phonelist::RandomSource& random, const std::string& decimalSeparator) {
    random.seedFromClock(clock);
    const std::int32_t d =
        random.random(phonelist::digitModulus(clock.localDayNumber(), decimalSeparator));
    table.close();
    table.create();
    std::int32_t remaining = count;
    std::string cand;
    std::vector<std::string> used;
    while (remaining != 0) {
        table.insert();
        // Once the count runs out the rest of the row stays unset: 7 numbers make two rows, the
        // second with two.
        for (int i = 0; i < 5; ++i) {
            if (remaining == 0) continue;
            // After the first number cand still holds the last one used, so it is found in used
            // and the loop draws afresh.
            while (cand.empty() || blacklistText.find(cand) != std::string::npos ||
                   std::find(used.begin(), used.end(), cand) != used.end()) {
                std::string r;
                while (r.size() < 6) r += std::to_string(random.random(d));
                const std::size_t length = r.size();
                // The first and last digits are dropped: 123456 gives the pairs 23 and 45.
                cand =
                    std::to_string(station) + "-" + r.substr(1, 2) + "-" + r.substr(length - 3, 2);
            }
            used.push_back(cand);
            table.setValue(i, cand);
            --remaining;
        }
        table.post();
    }
}

}  // namespace bench
