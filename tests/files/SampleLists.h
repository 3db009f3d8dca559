#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "files/TelLayout.h"
#include "phonelist/Attempt.h"
#include "phonelist/Fields.h"
#include "phonelist/PhoneTable.h"

namespace files::test {

struct SampleList {
    std::string fileName;  ///< its file in the seed corpus
    std::vector<phonelist::Row> rows;
};

/// Lists that exercise every kind of value: empty and filled codes and notes, empty text
/// apart from no text, Cyrillic and four-byte characters, full widths, the integer limits.
/// Their files in the seed corpus are of format version 1, as the program once wrote them.
const std::vector<SampleList>& sampleLists();

struct SampleAttempt {
    int row = 0;
    int slot = 0;
    phonelist::Attempt attempt;
    bool operator==(const SampleAttempt&) const = default;
};
void PrintTo(const SampleAttempt& attempt, std::ostream* out);

/// A list of format version 2: rows, the attempt of every coded slot, and what the file
/// tells of the list.
struct SampleList2 {
    std::string fileName;  ///< its file in the seed corpus
    TelListInfo info;
    std::vector<phonelist::Row> rows;
    std::vector<SampleAttempt> attempts;  ///< in row, then slot order

    /// The table as Open fills it from the file.
    void fill(phonelist::PhoneTable& table) const;
};

/// Lists of version 2 that exercise what it adds: a parent or none, times and offsets at
/// their limits, empty, Cyrillic and longest names, and rows as the version 1 samples hold.
const std::vector<SampleList2>& version2Samples();

/// A row of a generated list: five numbers, no codes, no notes.
phonelist::Row numbersRow(int exchange, int first);

}  // namespace files::test
