/*
 * Turns a flat list of slots into the rows of a phone table through the table's own calls.
 */
#include "SampleTables.h"

namespace report {

phonelist::PhoneTable tableOf(const std::vector<Slot>& given) {
    phonelist::PhoneTable table;
    table.create();
    for (std::size_t k = 0; k < given.size(); ++k) {
        // Slots count from 1: with five a row, k = 5 gives slot 1 again and opens the second row.
        const int slot = static_cast<int>(k % phonelist::kSlotCount) + 1;
        if (slot == 1) table.append();
        const Slot& s = given[k];
        if (!s.tel.empty()) table.setValue(phonelist::telField(slot), s.tel);
        if (s.code) table.setValue(phonelist::markField(slot), *s.code);
        if (!s.note.empty()) table.setValue(phonelist::noteField(slot), s.note);
        // The second condition keeps a last row that is not full.
        if (slot == phonelist::kSlotCount || k + 1 == given.size()) table.post();
    }
    return table;
}

}  // namespace report
