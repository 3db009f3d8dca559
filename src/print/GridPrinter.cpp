/*
 * Turns phone rows into a flat list of cell texts and prints them as a form on a paged device.
 * Setting a grid replaces the texts and column widths together, and printing hands them with the
 * footer lines and extra codes to the form painter. Grid, footers and codes must be in place
 * before printing starts.
 */
#include "GridPrinter.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include "FormPainter.h"
#include "PrintError.h"
#include "phonelist/GridColumns.h"
#include "phonelist/PhoneTable.h"

namespace print {

namespace {

constexpr double kMarginMm = 10.0;

// Text is read as UTF-8 and put on one line, an integer is written in decimal, and a value of
// neither type gives an empty string, which paints nothing.
QString cellText(const phonelist::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return singleLine(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
    if (const auto* number = std::get_if<std::int32_t>(&value)) return QString::number(*number);
    return {};
}

std::vector<double> nominalWidths() {
    std::vector<double> widths;
    for (const phonelist::GridColumn& column : phonelist::gridColumns())
        widths.push_back(column.width);
    return widths;
}

}  // namespace

// The cell list starts out empty rather than null, because printing dereferences it without a
// check.
GridPrinter::GridPrinter()
    : m_cells(std::make_shared<const std::vector<QString>>()), m_widths(nominalWidths()) {}

GridPrinter::~GridPrinter() = default;

void GridPrinter::setGrid(const phonelist::PhoneTable& table,
                          const std::vector<int>& columnWidths) {
    setGrid(table.rows(), columnWidths);
}

void GridPrinter::setGrid(const std::vector<phonelist::Row>& rows,
                          const std::vector<int>& columnWidths) {
    const std::size_t columnCount = phonelist::gridColumns().size();
    std::vector<double> widths = nominalWidths();
    if (!columnWidths.empty()) {
        // Checked before any member changes, so a wrong count leaves the previous grid as it was.
        if (columnWidths.size() != columnCount)
            throw std::invalid_argument("GridPrinter::setGrid: expected one width per column");
        std::vector<double> given(columnWidths.begin(), columnWidths.end());
        // A negative width counts as hidden: -5, 80, 40 becomes 0, 80, 40.
        for (double& width : given) width = std::max(0.0, width);
        // A grid with every column hidden still prints, in the nominal widths.
        if (std::accumulate(given.begin(), given.end(), 0.0) > 0) widths = std::move(given);
    }

    std::vector<QString> cells;
    cells.reserve(rows.size() * phonelist::kFieldCount);
    // The painter finds a row at its index times kFieldCount, so empty values must keep their
    // place too.
    for (const phonelist::Row& row : rows)
        for (const phonelist::Value& value : row) cells.push_back(cellText(value));

    // A new list replaces the old one instead of changing it, so a print under way keeps the texts
    // it began with.
    m_cells = std::make_shared<const std::vector<QString>>(std::move(cells));
    m_rowCount = static_cast<int>(rows.size());
    m_widths = std::move(widths);
}

// Footer lines and extra codes stay; printing now gives the titles with no rows.
void GridPrinter::clearGrid() {
    m_cells = std::make_shared<const std::vector<QString>>();
    m_rowCount = 0;
    m_widths = nominalWidths();
}

void GridPrinter::clearFooterTexts() {
    m_footerLeft.clear();
    m_footerRight.clear();
}

// Lines stack downwards in the order of the calls, and each shares its footer row with the
// right-hand line of the same index.
void GridPrinter::addFooterLeftText(const QString& line) { m_footerLeft.append(line); }

void GridPrinter::addFooterRightText(const QString& line) { m_footerRight.append(line); }

int GridPrinter::print(QPagedPaintDevice& device, const PageProgress& progress) const {
    // Margins come before painting begins, since the form is laid out within the device's page
    // layout.
    device.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                          QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError("Не удалось начать печать на выбранном устройстве");
    // Copies of what may change while events run between pages.
    const std::shared_ptr<const std::vector<QString>> cells = m_cells;
    const std::vector<double> widths = m_widths;
    const std::vector<LegendCode> extraCodes = m_extraCodes;
    // On an error the painter ends the painting when it goes out of scope.
    const FormContent content{
        *cells,        static_cast<int>(cells->size() / phonelist::kFieldCount),
        widths,        m_footerLeft,
        m_footerRight, extraCodes};
    // The painter refers to the cells throughout the run, so the local pointer must outlive this
    // call.
    const int pages = paintForm(device, painter, content, progress);
    // A run stopped by the progress callback also ends here, returning the pages painted so far.
    painter.end();
    return pages;
}

QPrinter& GridPrinter::printer() {
    // Created on first use and then kept, so later calls return the same printer with its
    // settings.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                  QPageLayout::Millimeter);
    }
    return *m_printer;
}

}  // namespace print
