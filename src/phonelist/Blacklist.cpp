/*
 * Works on the blacklist as text and gathers from a phone table the marked numbers that text
 * lacks.
 */
#include "Blacklist.h"

#include "KeptList.h"
#include "NumberSlots.h"
#include "PhoneNumber.h"
#include "PhoneTable.h"

namespace phonelist {

Blacklist::Blacklist() : LineFile(keptListLimits(kBlacklistKind)) {}

std::string keptNumbersPath() { return unsavedListPath(kBlacklistKind); }

std::string mergedBlacklistText(std::string fileText, std::string_view added) {
    return mergedLines(std::move(fileText), added);
}

std::string harvestNotExisting(PhoneTable& table, std::string_view blacklistText) {
    std::string offered;
    const ControlsDisabled quiet(table);
    forEachNumber(table, [&](const NumberSlot& slot) {
        if (slot.code != kNotExistingCode) return;
        // A number counts as present wherever it occurs within the text, even inside a longer
        // line. Only blacklistText is searched, not offered, so a number marked in two slots is
        // offered twice.
        if (blacklistText.find(slot.number) == std::string_view::npos) {
            offered += slot.number;
            offered += "\r\n";
        }
    });
    return offered;
}

}  // namespace phonelist
