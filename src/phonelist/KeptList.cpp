#include "KeptList.h"

#include <exception>
#include <string_view>

#include "io/Places.h"

namespace phonelist {

namespace {

std::string told(const ErrorText& errorText, const std::exception& error) {
    return errorText ? errorText(error) : std::string(error.what());
}

std::string joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

}  // namespace

io::ReadLimits keptListLimits(const KeptListKind& kind) { return {256u << 20, kind.ofTheList}; }

ListLocation chooseListLocation(const ListPlaces& places, std::string_view fileName) {
    const std::string beside = joined(places.programDirectory, fileName);
    if (places.programDirectoryWritable) return {beside, beside, true};
    const std::string data = joined(places.dataDirectory, fileName);
    if (!places.dataFileExists && places.besideFileExists) return {data, beside, false};
    return {data, data, false};
}

ListLocation listLocation(const std::string& programDirectory, std::string_view fileName) {
    ListPlaces places;
    places.programDirectory = programDirectory;
    places.programDirectoryWritable = io::canKeepFilesIn(programDirectory);
    if (!places.programDirectoryWritable) {
        places.dataDirectory = io::dataDirectory();
        places.dataFileExists = io::exists(joined(places.dataDirectory, fileName));
        places.besideFileExists = io::exists(joined(programDirectory, fileName));
    }
    return chooseListLocation(places, fileName);
}

std::string unsavedListPath(const KeptListKind& kind) {
    return joined(io::dataDirectory(), kind.unsavedName);
}

std::string loadListAtStart(LineFile& list, const KeptListKind& kind, const std::string& source,
                            const std::string& target, const ErrorText& errorText) {
    std::string message;
    try {
        list.load(source);
        if (source != target) list.countAllAsAdded();
    } catch (const std::exception& error) {
        message = told(errorText, error);
    }
    // Numbers that an earlier run could not save join the list now. Should the save fail
    // again, they stay kept and the exit tries once more.
    try {
        const std::string kept = unsavedListPath(kind);
        if (list.takeKept(kept) && !list.loadFailed()) {
            list.save(target);
            list.forgetKept(kept);
        }
    } catch (const std::exception&) {
        // The kept numbers stay where they are; the exit saves or keeps them again.
    }
    return message;
}

std::string keepListAtExit(LineFile& list, const KeptListKind& kind, const std::string& target,
                           const ErrorText& errorText) {
    if (list.loadFailed() && !list.changed()) return {};
    const std::string kept = unsavedListPath(kind);
    try {
        list.save(target);
    } catch (const std::exception& error) {
        const std::string reason = told(errorText, error);
        const std::string numbers(trimmedLine(list.added()));
        const std::string removed(trimmedLine(list.removed()));
        if (numbers.empty() && removed.empty()) return reason;
        std::string message = std::string(kind.notSaved) + "\n" + reason;
        if (!numbers.empty()) {
            try {
                list.keepAdded(kept);
                message += "\nНовые номера " + std::string(kind.ofTheList) + " сохранены в «" +
                           kept + "» и будут внесены в него при следующем запуске:\n" + numbers;
            } catch (const std::exception& keepError) {
                message += "\n" + told(errorText, keepError) + "\nНе сохранены номера:\n" + numbers;
            }
        }
        // Only what was added waits for the next start; a number taken out stays in the file.
        if (!removed.empty())
            message += "\nВ файле остались номера, убранные из списка:\n" + removed;
        return message;
    }
    try {
        if (io::exists(kept)) list.forgetKept(kept);
    } catch (const std::exception&) {
        // Kept numbers that are already in the list are only added once more.
    }
    return {};
}

}  // namespace phonelist
