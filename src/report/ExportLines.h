#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Export.h"
#include "Outcomes.h"
#include "io/FileOps.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneTable.h"

namespace report {

// What the export formats share: one line per number, its legend, the way to the disk.

/// Calls line(row, slot, number, code, note) for every number of the table, in table order;
/// rows count from 1, as a person reads them.
template <typename Line>
void forEachExportLine(const phonelist::PhoneTable& table, Line line) {
    phonelist::forEachNumber(table, [&](const phonelist::NumberSlot& s) {
        line(s.row + 1, s.slot, s.number, s.code, s.note);
    });
}

/// The legend texts of an export's lines, looked up once per code, not once per number.
class LegendTexts {
public:
    const std::string& of(Code code);

private:
    std::vector<std::pair<Code, std::string>> m_texts;
};

/// Writes an export's bytes to its target: every export leaves through here. A file is
/// replaced atomically; on failure an io::Error names it and the old file stays. The
/// standard output takes the bytes as they are.
void writeExportFile(const ExportTarget& target, std::string_view bytes, io::FileOps& ops);

}  // namespace report
