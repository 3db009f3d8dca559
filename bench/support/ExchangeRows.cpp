/*
 * Fills the rows of exchange 244 with consecutive numbers, taking each one's code from the caller.
 */
#include "ExchangeRows.h"

#include <cstdio>
#include <string>

namespace bench {

std::vector<phonelist::Row> fullExchange(
    const std::function<std::optional<std::int32_t>(int number)>& codeOf) {
    std::vector<phonelist::Row> rows(kExchangeRows);
    int number = 0;
    for (phonelist::Row& row : rows) {
        // The number runs on across rows; only the slot restarts.
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot, ++number) {
            char text[16];
            std::snprintf(text, sizeof text, "244-%02d-%02d", number / 100, number % 100);
            row[phonelist::telField(slot)] = std::string(text);
            // Without a code the mark field is left untouched, as a number not yet called.
            if (const std::optional<std::int32_t> code = codeOf(number)) {
                row[phonelist::markField(slot)] = *code;
            }
            if (number % 7 == 0) row[phonelist::noteField(slot)] = std::string("перезвонит");
        }
    }
    return rows;
}

}  // namespace bench
