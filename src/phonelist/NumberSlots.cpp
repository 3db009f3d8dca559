/*
 * Walks a table and hands each slot that holds a number to a callback, with its code, note,
 * attempt and appointment. One set of buffers is refilled throughout, so the next row overwrites
 * what the views of this one point at.
 */
#include "NumberSlots.h"

#include <string>
#include <variant>

#include "PhoneTable.h"

namespace phonelist {

namespace {

std::string_view textOf(const Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? std::string_view(*text) : std::string_view();
}

}  // namespace

bool isNumberText(std::string_view text) {
    // An empty text has no such character either, so it needs no check of its own.
    return text.find_first_not_of(' ') != std::string_view::npos;
}

bool holdsNumber(const Value& tel) {
    const auto* text = std::get_if<std::string>(&tel);
    return text != nullptr && isNumberText(*text);
}

void forEachNumber(const PhoneTable& table, const std::function<void(const NumberSlot&)>& visit) {
    // One row buffer for the whole walk: its texts keep their storage from row to row.
    Row row;
    RowAttempts attempts;
    NumberSlot slot;
    for (int r = 0; r < table.rowCount(); ++r) {
        table.readRow(r, row, attempts);
        for (int k = 1; k <= kSlotCount; ++k) {
            const Value& tel = row[static_cast<std::size_t>(telField(k))];
            if (!holdsNumber(tel)) continue;
            const auto* mark =
                std::get_if<std::int32_t>(&row[static_cast<std::size_t>(markField(k))]);
            slot.row = r;
            slot.slot = k;
            slot.number = textOf(tel);
            slot.code = mark != nullptr ? std::optional<std::int32_t>(*mark) : std::nullopt;
            slot.note = textOf(row[static_cast<std::size_t>(noteField(k))]);
            // Slots count from 1 and the array from 0: slot 3 has attempts[2].
            const std::optional<Attempt>& attempt = attempts[static_cast<std::size_t>(k - 1)];
            slot.attempt = attempt ? &*attempt : nullptr;
            // Points into the table, not the row copy, so a visit that removes the appointment
            // ends its life. A table without appointments is spared the lookup.
            slot.appointment =
                table.appointments().empty() ? nullptr : table.appointment(slot.number);
            visit(slot);
        }
    }
}

}  // namespace phonelist
