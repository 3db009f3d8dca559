#include "CodeSettings.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "report/CodeBook.h"
#include "settings/ProfileDocument.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"

namespace ui {

QString installCodeBook(const settings::ProfileFile& file, const std::string* teamCodes) {
    // The settings are read afresh before each figure, so a wrong line would otherwise be
    // told every time; once a run is enough.
    static std::set<std::string> told;
    std::vector<std::string> problems;
    const settings::ProgramSettings::Reading reading = settings::ProgramSettings::readFrom(file);
    // The survey's own lines are read by the section's own reader, as if the file held them.
    const std::vector<std::pair<std::string, std::string>> codeLines =
        teamCodes != nullptr ? settings::ProgramSettings::Reading(
                                   settings::ProfileDocument("[Codes]\n" + *teamCodes + "\n"))
                                   .codeLines()
                             : reading.codeLines();
    report::CodeBook::install(std::make_shared<const report::CodeBook>(
        report::CodeBook::fromSettings(codeLines, reading.enteredE(), problems)));
    QString text;
    for (const std::string& problem : problems) {
        if (!told.insert(problem).second) continue;
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(problem);
    }
    return text;
}

}  // namespace ui
