#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "FormPainter.h"
#include "phonelist/Fields.h"

class QPagedPaintDevice;
class QPrinter;

namespace phonelist {
class PhoneTable;
}

namespace print {

/// Lays out a phone list as the printed survey form: a page header, the legend of the result
/// codes, the grid with its two-level titles scaled to the page width and continued over as
/// many pages as it needs, the lines for dates and signatures, and a page footer with a left
/// and a right text. Paints on any paged device: a printer, a PDF writer, a preview's
/// recording of pages.
class GridPrinter {
public:
    using PageProgress = print::PageProgress;

    GridPrinter();
    ~GridPrinter();
    GridPrinter(const GridPrinter&) = delete;
    GridPrinter& operator=(const GridPrinter&) = delete;

    /// Takes the rows to print and the widths of the fifteen columns as the grid shows them
    /// (empty: the nominal widths; a width of 0 hides its column). Keeps a copy of the cell
    /// texts, so the table may change or go away afterwards. Throws std::invalid_argument
    /// when the widths are neither empty nor fifteen.
    void setGrid(const phonelist::PhoneTable& table, const std::vector<int>& columnWidths = {});
    /// The same from the rows themselves.
    void setGrid(const std::vector<phonelist::Row>& rows,
                 const std::vector<int>& columnWidths = {});
    /// Forgets the rows; the form then prints with an empty grid.
    void clearGrid();
    int rowCount() const { return m_rowCount; }

    /// Empties both footer texts.
    void clearFooterTexts();
    /// Adds a line to the footer's left text. Printed as plain text, never as markup.
    void addFooterLeftText(const QString& line);
    /// Adds a line to the footer's right text. Printed as plain text, never as markup.
    void addFooterRightText(const QString& line);
    const QStringList& footerLeftText() const { return m_footerLeft; }
    const QStringList& footerRightText() const { return m_footerRight; }

    /// The codes the legend lists after the program's own, in this order; none at first.
    void setExtraCodes(std::vector<LegendCode> codes) { m_extraCodes = std::move(codes); }
    const std::vector<LegendCode>& extraCodes() const { return m_extraCodes; }

    /// Sets 1 cm margins on the device (kept as they are where it refuses them), lays the form
    /// out on its page size and paints it page by page. Returns the number of pages painted:
    /// all of them, unless progress stopped the painting. Throws PrintError when the device
    /// cannot be painted on.
    int print(QPagedPaintDevice& device, const PageProgress& progress = {}) const;

    /// The printer the form goes to, created on first use with the form's margins. It lives
    /// as long as this object, so a page setup chosen for it stays for the next print.
    QPrinter& printer();

private:
    // Row-major, phonelist::kFieldCount per row. Shared with a painting under way, which
    // lets events through between pages and so must not see the grid change under it.
    std::shared_ptr<const std::vector<QString>> m_cells;
    int m_rowCount = 0;
    std::vector<double> m_widths;  // one per grid column, in screen pixels
    QStringList m_footerLeft;
    QStringList m_footerRight;
    std::vector<LegendCode> m_extraCodes;
    std::unique_ptr<QPrinter> m_printer;
};

}  // namespace print
