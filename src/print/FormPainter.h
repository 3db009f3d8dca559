#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "FormText.h"

class QPagedPaintDevice;
class QPainter;

namespace print {

/// Told the number of pages painted so far and the number of pages of the whole form,
/// once before the first page and after each page; returns false to stop painting.
using PageProgress = std::function<bool(int painted, int pageCount)>;

/// What goes on the form: the cell texts row by row (phonelist::kFieldCount a row), the
/// widths the columns share the page width by, the footer's two texts, and the codes the
/// legend lists after the program's own.
struct FormContent {
    const std::vector<QString>& cells;
    int rowCount = 0;
    const std::vector<double>& widths;
    const QStringList& footerLeft;
    const QStringList& footerRight;
    const std::vector<LegendCode>& extraCodes;
};

/// A cell or footer line as one line of print: control characters, which would break it up
/// or print as boxes, become spaces.
QString singleLine(QString text);

/// The widths of the grid's columns on a page of the available width. Each shown column
/// (given width above 0) is at least as wide as it needs (needed, one per column); the rest
/// of the width goes to the columns in proportion to their given widths, which need not add up
/// to anything. Where the page is too narrow for what the columns need, they share it in
/// proportion to their needs. A hidden column gets no width.
std::vector<double> shareColumnWidths(const std::vector<double>& given,
                                      const std::vector<double>& needed, double available);

/// Lays the whole form out on the device's page size first, so the number of pages is known,
/// then paints the pages one by one with the painter (begun on the device). Returns the
/// number of pages painted; throws PrintError when the device refuses a new page.
int paintForm(QPagedPaintDevice& device, QPainter& painter, const FormContent& content,
              const PageProgress& progress);

}  // namespace print
