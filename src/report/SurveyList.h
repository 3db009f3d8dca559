#pragma once

#include <memory>
#include <string>

#include "files/TelLayout.h"
#include "files/TelNumbers.h"
#include "phonelist/PhoneTable.h"

namespace report {

/// A list given as a table, such as the one open in the active window: the name its lines
/// and sheet carry (its file name as people read it, UTF-8) and its table.
struct NamedTable {
    std::string name;
    const phonelist::PhoneTable* table = nullptr;
};

/// One list of a survey, as it was read: its numbers held as the bytes of its file, which is
/// what a survey of many lists can afford to keep.
struct SurveyList {
    std::string path;  ///< the file system's bytes: as given, or the folder's path and the name
    std::string name;  ///< its file name as people read it (UTF-8)
    /// The list's numbers with their attempts, its id and its saved-at; shared, so that
    /// whoever needs them later (an export) keeps them without a copy.
    std::shared_ptr<const files::TelNumbers> numbers;
    bool open = false;  ///< counted as its window holds it
};

/// A table as a survey holds a list: its rows and attempts as its file would hold them, as
/// the list that info names. A coded slot without an attempt counts as one at info's saved-at
/// by an interviewer nobody knows. Throws base::Error when a value cannot be written (a table
/// never holds one).
std::shared_ptr<const files::TelNumbers> numbersOfTable(const phonelist::PhoneTable& table,
                                                        const files::TelListInfo& info);

/// The same for a table given by name alone: a list of its own, saved now.
SurveyList surveyListOf(const NamedTable& table);

}  // namespace report
