/*
 * Gathers the numbers marked for another call into fresh rows in one pass: a single working row is
 * filled, copied out when full, and once more at the end if partly filled.
 */
#include "report/CallBack.h"

#include <charconv>
#include <variant>

#include "phonelist/NumberSlots.h"

namespace report {

std::int32_t stationOfNumber(const std::string& number) {
    const std::size_t dash = number.find('-');
    if (dash == std::string::npos || dash == 0) return 0;
    std::int32_t station = 0;
    const char* end = number.data() + dash;
    // Parsing must end exactly at the dash: "12a-34" stops at the "a" and gives 0.
    const auto [stop, error] = std::from_chars(number.data(), end, station);
    // from_chars takes a leading minus sign; an exchange never has one.
    if (error != std::errc() || stop != end || number[0] == '-' || station < 0) return 0;
    return station;
}

CallBackList callBackList(const phonelist::PhoneTable& table, std::int32_t station,
                          const NeverCall& neverCall) {
    CallBackList result;
    phonelist::Row row;
    int slot = 0;
    phonelist::forEachNumber(table, [&](const phonelist::NumberSlot& number) {
        if (number.code != kCallBackCode) return;
        // An empty neverCall would throw if called, so it is tested first.
        if (neverCall && neverCall(number.number)) {
            ++result.leftOut;
            return;
        }
        // Without this reset, a number without a note would inherit the previous row's note.
        if (slot == 0) row = phonelist::Row{};
        row[static_cast<std::size_t>(phonelist::telField(slot + 1))] = std::string(number.number);
        // The note says when to call again; it goes with the number.
        if (!number.note.empty()) {
            row[static_cast<std::size_t>(phonelist::noteField(slot + 1))] =
                std::string(number.note);
        }
        ++result.numbers;
        if (++slot == phonelist::kSlotCount) {
            result.rows.push_back(row);
            slot = 0;
        }
    });
    // With seven numbers, the fifth completes a row and the last two leave slot at 2.
    if (slot != 0) result.rows.push_back(row);
    result.station = station;
    if (station == 0 && !result.rows.empty()) {
        result.station = stationOfNumber(std::get<std::string>(result.rows.front()[0]));
    }
    return result;
}

}  // namespace report
