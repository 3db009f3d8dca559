/*
 * Converts between the typed list of exchanges and PlanExchange records. Reading cuts each line at
 * "#", trims it, and splits it at the first blank into a station and an optional share; the two
 * parsers return nullopt on bad text, and the caller turns that into one error with the line
 * number. Writing uses the shortest form that reads back to the same share. Repeated stations are
 * passed on as separate entries.
 */
#include "ExchangeList.h"

#include <cstdint>
#include <optional>

#include "PlanError.h"
#include "phonelist/LineFile.h"

namespace sample {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The limit of 10 characters keeps the 64-bit sum from overflowing before it is compared with
// INT32_MAX. Leading zeros are accepted, so "044" is 44.
std::optional<std::int32_t> stationOf(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A percentage with at most two decimals, in hundredths of a percent.
std::optional<std::uint16_t> shareOf(std::string_view text) {
    if (!text.empty() && text.back() == '%') text.remove_suffix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    const std::size_t point = text.find_first_of(".,");
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // A digit is required before the point and, when there is a point, after it: ",5" and "37,"
    // are both refused.
    if (whole.empty() || whole.size() > 3 || fraction.size() > 2) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    int value = 0;
    for (char c : whole) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Missing decimals count as zeros, so the value always ends up in hundredths: "37,5" becomes
    // 3750 and "45" becomes 4500.
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Refuses "0" and anything above the whole, such as "100,01", which is 10001. The range also
    // makes the cast to 16 bits lossless.
    if (value < 1 || value > kWholeExchange) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::vector<PlanExchange> exchangesFromText(std::string_view text) {
    std::vector<PlanExchange> exchanges;
    int lineNumber = 0;
    for (const std::string& line : phonelist::splitLines(text)) {
        // Counted before any line is skipped, so the number in the error matches the text as
        // typed.
        ++lineNumber;
        std::string_view rest = line;
        if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
            rest = rest.substr(0, hash);
        }
        rest = phonelist::trimmedLine(rest);
        if (rest.empty()) continue;
        std::size_t end = 0;
        while (end < rest.size() && !isBlank(rest[end])) ++end;
        const std::optional<std::int32_t> station = stationOf(rest.substr(0, end));
        std::string_view shareText = phonelist::trimmedLine(rest.substr(end));
        std::optional<std::uint16_t> share = kWholeExchange;
        if (!shareText.empty()) share = shareOf(shareText);
        if (!station || !share) {
            throw PlanError("Строка " + std::to_string(lineNumber) + " списка станций («" + line +
                            "») не станция: нужен номер станции и, если станция обслуживает "
                            "район не вся, её доля в процентах, например «44» или «45 30%».");
        }
        exchanges.push_back({*station, *share});
    }
    return exchanges;
}

std::string exchangesText(const std::vector<PlanExchange>& exchanges) {
    std::string text;
    for (const PlanExchange& exchange : exchanges) {
        text += std::to_string(exchange.station);
        if (exchange.share != kWholeExchange) {
            text += ' ';
            text += std::to_string(exchange.share / 100);
            if (exchange.share % 100 != 0) {
                // The tens digit is written even when it is 0, while a final 0 is dropped: 3705
                // gives "37,05" and 3750 gives "37,5".
                const int hundredths = exchange.share % 100;
                text += ',';
                text += static_cast<char>('0' + hundredths / 10);
                if (hundredths % 10 != 0) text += static_cast<char>('0' + hundredths % 10);
            }
            text += '%';
        }
        text += '\n';
    }
    return text;
}

}  // namespace sample
