#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cases.h"
#include "Export.h"
#include "Outcomes.h"
#include "SurveyList.h"
#include "io/FileOps.h"
#include "phonelist/Attempt.h"
#include "phonelist/NumberSlots.h"

namespace report {

// What the export formats share: one line per number, its legend, the way to the disk.

/// Calls line(row, slot, number, code, note, attempt) for every number of the list, in list
/// order; rows count from 1, as a person reads them. The attempt is null for a number without
/// a code.
template <typename Line>
void forEachExportLine(const SurveyList& list, Line line) {
    list.numbers->forEachNumber([&](const phonelist::NumberSlot& s) {
        line(s.row + 1, s.slot, s.number, s.code, s.note, s.code ? s.attempt : nullptr);
    });
}

/// The time of an attempt as the exports write it.
inline AttemptTime timeOf(const phonelist::Attempt& attempt) {
    return {attempt.utcMilliseconds, attempt.offsetMinutes};
}

/// The names of a case's lists as one text: "a.tel, b.tel".
std::string listNamesOf(const SurveyCases& survey, const CaseLine& line);

/// The legend texts of an export's lines, looked up once per code, not once per number.
class LegendTexts {
public:
    const std::string& of(Code code);

private:
    std::vector<std::pair<Code, std::string>> m_texts;
};

/// Writes an export's bytes to its target: every export leaves through here. A file is
/// replaced atomically; on failure an io::Error names it and the old file stays. A tel list
/// is never replaced by an export: it is refused the same way. The standard output takes the
/// bytes as they are.
void writeExportFile(const ExportTarget& target, std::string_view bytes, io::FileOps& ops);

/// Refuses, with an io::Error naming it, a path that holds a tel list: an export must not
/// take a list's place.
void refuseListAsExport(const std::string& path);

}  // namespace report
