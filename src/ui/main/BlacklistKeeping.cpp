#include "BlacklistKeeping.h"

#include <string>

#include "io/Places.h"
#include "ui/common/NativePath.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void loadBlacklistAtStart(phonelist::Blacklist& blacklist, const QString& source,
                          const QString& target, const BlacklistMessage& show) {
    try {
        blacklist.load(encodePath(source));
        if (source != target) blacklist.countAllAsAdded();
    } catch (const std::exception& error) {
        show(fromUtf8(error.what()));
    }
    // Numbers that an earlier run could not save join the blacklist now. Should the save
    // fail again, they stay kept and the exit tries once more.
    try {
        const std::string kept = phonelist::keptNumbersPath();
        if (blacklist.takeKept(kept) && !blacklist.loadFailed()) {
            blacklist.save(encodePath(target));
            blacklist.forgetKept(kept);
        }
    } catch (const std::exception&) {
        // The kept numbers stay where they are; the exit saves or keeps them again.
    }
}

void keepBlacklistAtExit(phonelist::Blacklist& blacklist, const QString& target,
                         const BlacklistMessage& show) {
    if (blacklist.loadFailed() && blacklist.added().empty()) return;
    const std::string kept = phonelist::keptNumbersPath();
    try {
        blacklist.save(encodePath(target));
    } catch (const std::exception& error) {
        const QString reason = fromUtf8(error.what());
        const QString numbers = fromUtf8(std::string(blacklist.added())).trimmed();
        if (numbers.isEmpty()) {
            show(reason);
            return;
        }
        try {
            blacklist.keepAdded(kept);
            show(QStringLiteral("Черный список не сохранен.\n%1\nНовые номера черного списка "
                                "сохранены в «%2» и будут внесены в него при следующем "
                                "запуске:\n%3")
                     .arg(reason, fromUtf8(kept), numbers));
        } catch (const std::exception& keepError) {
            show(QStringLiteral("Черный список не сохранен.\n%1\n%2\nНе сохранены номера:\n%3")
                     .arg(reason, fromUtf8(keepError.what()), numbers));
        }
        return;
    }
    try {
        if (io::exists(kept)) blacklist.forgetKept(kept);
    } catch (const std::exception&) {
        // Kept numbers that are already in the blacklist are only added once more.
    }
}

}  // namespace ui
