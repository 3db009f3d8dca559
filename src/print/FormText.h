#pragma once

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

/// The four paragraphs above the grid: an empty line, the heading of the legend, the legend
/// of the result codes on one line, an empty line.
std::vector<Paragraph> textBeforeGrid();

/// The seven bold paragraphs below the grid with the lines for dates and signatures.
std::vector<Paragraph> textAfterGrid();

/// The characters of a paragraph without their weights.
QString plainText(const Paragraph& paragraph);

}  // namespace print
