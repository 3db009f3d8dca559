#include "CodeSettings.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "report/CodeBook.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"

namespace ui {

QString installCodeBook(const settings::ProfileFile& file) {
    // The settings are read afresh before each figure, so a wrong line would otherwise be
    // told every time; once a run is enough.
    static std::set<std::string> told;
    std::vector<std::string> problems;
    const settings::ProgramSettings::Reading reading = settings::ProgramSettings::readFrom(file);
    report::CodeBook::install(std::make_shared<const report::CodeBook>(
        report::CodeBook::fromSettings(reading.codeLines(), reading.enteredE(), problems)));
    QString text;
    for (const std::string& problem : problems) {
        if (!told.insert(problem).second) continue;
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(problem);
    }
    return text;
}

}  // namespace ui
