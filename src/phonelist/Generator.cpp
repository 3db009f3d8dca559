/*
 * Finds which numbers of an exchange a text already holds, words the refusal when a requested
 * count does not fit what is left, and turns random draws into candidates. Numbers found and
 * numbers drawn share one index from 0 to 9999, so a candidate can be tested directly against the
 * bitset.
 */
#include "Generator.h"

#include <charconv>
#include <limits>

#include "RandomSource.h"
#include "base/Integer.h"
#include "base/Utf8.h"

namespace phonelist {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::int32_t integerOrZero(std::string_view text) { return base::parseInt32(text).value_or(0); }

}  // namespace

// The prefix is not anchored on the left: for station 44 the text "144-12-34" also marks index
// 1234. Repeated numbers set the same bit, so they count once.
std::bitset<kNumbersPerExchange> numbersInText(std::int32_t station, std::string_view text) {
    std::bitset<kNumbersPerExchange> found;
    const std::string prefix = std::to_string(station) + "-";
    const std::size_t tail = 5;  // "dd-dd"
    // Occurrences may overlap ("144-12-34" holds "44-12-34" and "4-12-34"), so the search
    // resumes one character after each hit.
    for (std::size_t pos = text.find(prefix); pos != std::string_view::npos;
         pos = text.find(prefix, pos + 1)) {
        const std::size_t at = pos + prefix.size();
        // Later hits lie further right and have even less room, so the search can end here.
        if (at + tail > text.size()) break;
        const char* p = text.data() + at;
        if (isDigit(p[0]) && isDigit(p[1]) && p[2] == '-' && isDigit(p[3]) && isDigit(p[4])) {
            found.set(static_cast<std::size_t>(((p[0] - '0') * 10 + (p[1] - '0')) * 100 +
                                               (p[3] - '0') * 10 + (p[4] - '0')));
        }
    }
    return found;
}

int freeNumberCount(std::int32_t station, std::string_view text) {
    return kNumbersPerExchange - static_cast<int>(numbersInText(station, text).count());
}

std::string countRefusal(std::int32_t station, std::int32_t count, int free, bool withReserved,
                         bool withDoNotCall) {
    if (count >= 1 && count <= free) return {};
    const std::string exchange = std::to_string(station);
    // With nothing left, the general message would offer a range from 1 to 0, so this case gets
    // its own.
    if (free == 0) {
        // The team's register and the do-not-call list may have used up the exchange, alone
        // or with the blacklist.
        std::string where = "есть в черном списке";
        if (withDoNotCall && withReserved) {
            where += ", в списке «Не звонить» или уже выданы в этом опросе";
        } else if (withDoNotCall) {
            where += " или в списке «Не звонить»";
        } else if (withReserved) {
            where += " или уже выданы в этом опросе";
        }
        return "Для станции " + exchange + " не осталось свободных номеров: все номера станции " +
               where + ".";
    }
    return "Нельзя получить столько номеров: запрошено " + std::to_string(count) +
           ". Для станции " + exchange + " можно получить от 1 до " + std::to_string(free) +
           " номеров.";
}

std::int32_t digitModulus(double dayNumber, std::string_view decimalSeparator) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, dayNumber, std::chars_format::general, 15);
    if (ec != std::errc{}) return 0;
    std::string text;
    for (const char* p = buffer; p != end; ++p) {
        if (*p == '.') {
            text += decimalSeparator;
        } else {
            text += *p;
        }
    }
    // Only points go; a comma stays and takes one of the seven places. So 45123.5678 gives
    // "451235678" and then 78 with a point as separator, but "45123,5678" and then 678 with a
    // comma.
    std::string withoutPoints;
    for (char c : text) {
        if (c != '.') withoutPoints += c;
    }
    const std::string_view rest =
        std::string_view(withoutPoints).substr(base::firstCharacters(withoutPoints, 7).size());
    return integerOrZero(rest);
}

int classicCandidate(RandomSource& random, std::int32_t modulus) {
    char r[32];
    int length = 0;
    // Whole draws are appended, so the string may run past six digits. Draws 345 and 6789 give
    // "3456789": characters 2-3 are 45, the two before the last are 78, and the index is 4578. Six
    // digits are the least that keep the two pairs from overlapping.
    while (length < 6) {
        const auto [end, ec] = std::to_chars(r + length, r + sizeof r, random.random(modulus));
        length = static_cast<int>(end - r);
    }
    const int first = (r[1] - '0') * 10 + (r[2] - '0');
    const int second = (r[length - 3] - '0') * 10 + (r[length - 2] - '0');
    return first * 100 + second;
}

int uniformCandidate(RandomSource& random) { return random.uniform(kNumbersPerExchange); }

}  // namespace phonelist
