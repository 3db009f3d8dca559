#pragma once

#include <string>
#include <vector>

#include "phonelist/Fields.h"

namespace files::test {

struct SampleList {
    std::string fileName;  ///< its file in the seed corpus
    std::vector<phonelist::Row> rows;
};

/// Lists that exercise every kind of value: empty and filled codes and notes, empty text
/// apart from no text, Cyrillic and four-byte characters, full widths, the integer limits.
const std::vector<SampleList>& sampleLists();

/// A row of a generated list: five numbers, no codes, no notes.
phonelist::Row numbersRow(int exchange, int first);

}  // namespace files::test
