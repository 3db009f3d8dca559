#pragma once

#include <cstdint>
#include <vector>

#include <QString>

namespace print {

/// A stretch of text in one weight.
struct TextRun {
    QString text;
    bool bold = false;
};

/// One paragraph of a text block; an empty one prints as an empty line.
using Paragraph = std::vector<TextRun>;

/// A result code the legend lists beyond the program's own, with its text.
struct LegendCode {
    std::int32_t code = 0;
    QString legend;

    bool operator==(const LegendCode&) const = default;
};

/// The four paragraphs above the grid: an empty line, the heading of the legend, the legend
/// of the result codes on one line (the program's codes, then the extra ones in their
/// order), an empty line.
std::vector<Paragraph> textBeforeGrid(const std::vector<LegendCode>& extraCodes = {});

/// The seven bold paragraphs below the grid with the lines for dates and signatures.
std::vector<Paragraph> textAfterGrid();

/// The characters of a paragraph without their weights.
QString plainText(const Paragraph& paragraph);

}  // namespace print
