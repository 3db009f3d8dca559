#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Appointment.h"
#include "Attempt.h"
#include "Fields.h"

namespace phonelist {

class PhoneTable;

/// One slot of a list that holds a number, as the table holds it now. The texts and the
/// attempt point into the walk's own copy of the row and last only for the call they are
/// given to.
struct NumberSlot {
    int row = 0;   ///< the table's row, from 0
    int slot = 0;  ///< 1..5
    std::string_view number;
    /// The result code; none for a number nobody has worked on yet.
    std::optional<std::int32_t> code;
    std::string_view note;
    /// When the code was set and by whom; null for a slot without a code, and for a code
    /// whose time nobody knows (a table filled from rows alone).
    const Attempt* attempt = nullptr;
    /// The appointment the list keeps for the number; null when none. Every slot of the
    /// number shows the same one.
    const Appointment* appointment = nullptr;
};

/// Whether a number field holds a number: a text with something other than spaces. An empty
/// slot, or one a code was typed into without a number, is no number of the list.
bool holdsNumber(const Value& tel);
/// The same for the text of a number field.
bool isNumberText(std::string_view text);

/// Calls visit for every slot of the table that holds a number, in row order and within a
/// row in slot order: the one walk over a list's numbers.
void forEachNumber(const PhoneTable& table, const std::function<void(const NumberSlot&)>& visit);

}  // namespace phonelist
