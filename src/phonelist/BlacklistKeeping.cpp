#include "BlacklistKeeping.h"

#include <exception>
#include <string_view>

#include "io/Places.h"

namespace phonelist {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string told(const ErrorText& errorText, const std::exception& error) {
    return errorText ? errorText(error) : std::string(error.what());
}

}  // namespace

std::string loadBlacklistAtStart(Blacklist& blacklist, const std::string& source,
                                 const std::string& target, const ErrorText& errorText) {
    std::string message;
    try {
        blacklist.load(source);
        if (source != target) blacklist.countAllAsAdded();
    } catch (const std::exception& error) {
        message = told(errorText, error);
    }
    // Numbers that an earlier run could not save join the blacklist now. Should the save
    // fail again, they stay kept and the exit tries once more.
    try {
        const std::string kept = keptNumbersPath();
        if (blacklist.takeKept(kept) && !blacklist.loadFailed()) {
            blacklist.save(target);
            blacklist.forgetKept(kept);
        }
    } catch (const std::exception&) {
        // The kept numbers stay where they are; the exit saves or keeps them again.
    }
    return message;
}

std::string keepBlacklistAtExit(Blacklist& blacklist, const std::string& target,
                                const ErrorText& errorText) {
    if (blacklist.loadFailed() && blacklist.added().empty()) return {};
    const std::string kept = keptNumbersPath();
    try {
        blacklist.save(target);
    } catch (const std::exception& error) {
        const std::string reason = told(errorText, error);
        const std::string numbers(trimmed(blacklist.added()));
        if (numbers.empty()) return reason;
        try {
            blacklist.keepAdded(kept);
            return "Черный список не сохранен.\n" + reason +
                   "\nНовые номера черного списка сохранены в «" + kept +
                   "» и будут внесены в него при следующем запуске:\n" + numbers;
        } catch (const std::exception& keepError) {
            return "Черный список не сохранен.\n" + reason + "\n" + told(errorText, keepError) +
                   "\nНе сохранены номера:\n" + numbers;
        }
    }
    try {
        if (io::exists(kept)) blacklist.forgetKept(kept);
    } catch (const std::exception&) {
        // Kept numbers that are already in the blacklist are only added once more.
    }
    return {};
}

}  // namespace phonelist
