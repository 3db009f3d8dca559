#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace printtest {

/// A word of a PDF page with its box in points.
struct PdfWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct PdfPage {
    double width = 0, height = 0;
    std::vector<PdfWord> words;
};

/// The text of each page as `pdftotext -layout` lays it out.
QStringList pdfPageTexts(const QString& pdfPath);

/// The words of each page with their boxes (`pdftotext -bbox`).
std::vector<PdfPage> pdfPageWords(const QString& pdfPath);

/// The fonts the PDF embeds, as `pdffonts` names them.
QStringList pdfFonts(const QString& pdfPath);

/// The x positions, in points, of the vertical rules that cross the band [yTop, yBottom] of a
/// page (from 0), read from the page drawn in grey: of the band's pixel rows, those that hold
/// the most common number of dark runs, more than one, give the positions. A band that holds
/// nothing but the rules of a grid's empty row gives one position a rule.
std::vector<double> pdfVerticalRules(const QString& pdfPath, int page, double yTop, double yBottom);

/// Whitespace runs collapsed to one space and ligatures taken apart, as in text read back
/// from a PDF.
QString simplified(const QString& text);

}  // namespace printtest
