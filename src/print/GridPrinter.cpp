#include "GridPrinter.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>

#include "FormText.h"
#include "phonelist/GridColumns.h"
#include "phonelist/PhoneTable.h"

namespace print {

namespace {

// Sizes given in pixels are screen pixels of the grid as the user sees it.
constexpr double kScreenDpi = 96.0;
constexpr double kHeaderPx = 16.0;
constexpr double kFooterPx = 11.0;
constexpr double kCellPx = 13.0;
constexpr double kTitlePx = 11.0;
constexpr double kTextPt = 8.0;
constexpr double kMarginMm = 10.0;
constexpr int kMinStretch = 60;  // percent
const QColor kTitleBackground(224, 224, 224);

QFont sansFont(double px, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(px * 72.0 / kScreenDpi);
    font.setBold(bold);
    return font;
}

QFont textFont() {
    QFont font;
    // Liberation Sans has Arial's metrics and carries Cyrillic.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(kTextPt);
    return font;
}

// A cell or footer line is one line of text: control characters would break it up or
// print as boxes.
QString singleLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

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

std::unique_ptr<QTextDocument> makeTextBlock(const std::vector<Paragraph>& paragraphs,
                                             QPaintDevice* device, double width) {
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(device);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(textFont());
    QTextOption option = doc->defaultTextOption();
    // Half-inch tab stops, as a word processor sets them by default. The text layout scales
    // tab distances from the screen's resolution to the device's on its own.
    const QScreen* screen = QGuiApplication::primaryScreen();
    option.setTabStopDistance((screen ? screen->logicalDotsPerInchX() : kScreenDpi) / 2.0);
    doc->setDefaultTextOption(option);

    QTextCursor cursor(doc.get());
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) cursor.insertBlock();
        for (const TextRun& run : paragraphs[i]) {
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            cursor.insertText(run.text, format);
        }
    }
    doc->setTextWidth(width);
    return doc;
}

// The area inside the margins in painter coordinates.
QRectF contentRect(const QPagedPaintDevice& device) {
    const QPageLayout layout = device.pageLayout();
    if (layout.mode() == QPageLayout::FullPageMode) {
        const int dpi = device.logicalDpiX();
        return QRectF(layout.fullRectPixels(dpi)).marginsRemoved(layout.marginsPixels(dpi));
    }
    return QRectF(0, 0, device.width(), device.height());
}

// One run of painting: the page frame, the text blocks and the grid, page after page.
class FormPainter {
public:
    FormPainter(QPagedPaintDevice& device, QPainter& painter, const std::vector<QString>& cells,
                int rowCount, const std::vector<double>& widths, const QStringList& footerLeft,
                const QStringList& footerRight)
        : m_device(device),
          m_painter(painter),
          m_cells(cells),
          m_rowCount(rowCount),
          m_footerLeft(footerLeft),
          m_footerRight(footerRight),
          m_columns(phonelist::gridColumns()),
          m_spans(phonelist::upperTitleSpans(m_columns)),
          m_content(contentRect(device)),
          m_px(device.logicalDpiY() / kScreenDpi) {
        const double nominal =
            std::accumulate(m_columns.begin(), m_columns.end(), 0.0,
                            [](double sum, const auto& column) { return sum + column.width; });
        // The fonts shrink with the grid as far as the nominal grid needs to fit the page;
        // the widths the user gave only share the page width out among the columns.
        m_scale = std::min(1.0, m_content.width() / (nominal * device.logicalDpiX() / kScreenDpi));

        const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
        m_edges.push_back(m_content.left());
        double sum = 0;
        for (double width : widths) {
            sum += width;
            m_edges.push_back(m_content.left() + m_content.width() * sum / total);
        }

        m_headerFont = sansFont(kHeaderPx, true);
        m_footerFont = sansFont(kFooterPx, false);
        m_cellFont = sansFont(kCellPx * m_scale, false);
        m_titleFont = sansFont(kTitlePx * m_scale, false);
        m_cellMetrics.emplace(m_cellFont, &device);
        m_titleMetrics.emplace(m_titleFont, &device);
        m_rowHeight = m_cellMetrics->height() + 4 * m_px * m_scale;
        m_titleRowHeight = m_titleMetrics->height() + 4 * m_px * m_scale;
        m_padding = 2 * m_px * m_scale;
        m_gridPen = QPen(Qt::black, m_px * m_scale);
        m_framePen = QPen(Qt::black, m_px);

        m_before = makeTextBlock(textBeforeGrid(), &device, m_content.width());
        m_after = makeTextBlock(textAfterGrid(), &device, m_content.width());
    }

    int run() {
        startPage();
        drawTextBlock(*m_before);

        if (m_y + 2 * m_titleRowHeight + m_rowHeight > m_bodyBottom) newPage();
        drawTitles();
        for (int row = 0; row < m_rowCount; ++row) {
            if (m_y + m_rowHeight > m_bodyBottom && m_rowsOnPage > 0) {
                finishGridBlock();
                newPage();
                drawTitles();
            }
            drawRow(row);
        }
        finishGridBlock();

        if (m_y + m_after->size().height() > m_bodyBottom && m_y > m_bodyTop) newPage();
        drawTextBlock(*m_after);
        return m_pages;
    }

private:
    void startPage() {
        ++m_pages;
        drawHeader();
        drawFooter();
        m_y = m_bodyTop;
    }

    void newPage() {
        if (!m_device.newPage())
            throw std::runtime_error("Не удалось начать новую страницу печати");
        startPage();
    }

    void drawDoubleLine(double y) {
        m_painter.setPen(m_framePen);
        m_painter.drawLine(QPointF(m_content.left(), y), QPointF(m_content.right(), y));
        m_painter.drawLine(QPointF(m_content.left(), y + 2.5 * m_px),
                           QPointF(m_content.right(), y + 2.5 * m_px));
    }

    void drawHeader() {
        const QFontMetricsF metrics(m_headerFont, &m_device);
        const QRectF line(m_content.left(), m_content.top(), m_content.width(), metrics.height());
        m_painter.setFont(m_headerFont);
        m_painter.setPen(Qt::black);
        m_painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                           QStringLiteral("СПИСОК ТЕЛЕФОНОВ"));
        const double lineY = line.bottom() + 2 * m_px;
        drawDoubleLine(lineY);
        m_bodyTop = lineY + 2.5 * m_px + 6 * m_px;
    }

    void drawFooter() {
        const QFontMetricsF metrics(m_footerFont, &m_device);
        const auto lines =
            std::max<qsizetype>(1, std::max(m_footerLeft.size(), m_footerRight.size()));
        const double textTop = m_content.bottom() - lines * metrics.height();
        drawDoubleLine(textTop - 5 * m_px);
        m_bodyBottom = textTop - 5 * m_px - 6 * m_px;

        m_painter.setFont(m_footerFont);
        m_painter.setPen(Qt::black);
        for (qsizetype i = 0; i < lines; ++i) {
            const QRectF line(m_content.left(), textTop + i * metrics.height(), m_content.width(),
                              metrics.height());
            const QString right =
                i < m_footerRight.size() ? singleLine(m_footerRight[i]) : QString();
            QString left = i < m_footerLeft.size() ? singleLine(m_footerLeft[i]) : QString();
            // A long path gives way to the date: its middle is left out, both ends stay.
            const double rightWidth = right.isEmpty() ? 0.0 : metrics.horizontalAdvance(right);
            const double room = m_content.width() - rightWidth - 4 * metrics.averageCharWidth();
            left = metrics.elidedText(left, Qt::ElideMiddle, std::max(0.0, room));
            m_painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, left);
            m_painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, right);
        }
    }

    void drawTextBlock(QTextDocument& doc) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        m_painter.save();
        m_painter.translate(m_content.left(), m_y);
        doc.documentLayout()->draw(&m_painter, context);
        m_painter.restore();
        m_y += doc.size().height();
    }

    void drawTitles() {
        const double upperTop = m_y;
        const double lowerTop = upperTop + m_titleRowHeight;
        const double gridLeft = m_edges.front();
        const double gridRight = m_edges.back();
        m_painter.fillRect(QRectF(gridLeft, upperTop, gridRight - gridLeft, 2 * m_titleRowHeight),
                           kTitleBackground);

        m_painter.setFont(m_titleFont);
        m_painter.setPen(Qt::black);
        for (const auto& [first, count] : m_spans) {
            const QRectF cell(m_edges[first], upperTop, m_edges[first + count] - m_edges[first],
                              m_titleRowHeight);
            drawFitted(cell, Qt::AlignHCenter,
                       QString::fromStdString(m_columns[first].upper).trimmed(), m_titleFont,
                       *m_titleMetrics);
            m_lines.append(QLineF(cell.topLeft(), cell.topRight()));
        }
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const QRectF cell(m_edges[c], lowerTop, m_edges[c + 1] - m_edges[c], m_titleRowHeight);
            drawFitted(cell, Qt::AlignHCenter, QString::fromStdString(m_columns[c].lower),
                       m_titleFont, *m_titleMetrics);
        }
        m_lines.append(QLineF(gridLeft, lowerTop, gridRight, lowerTop));
        m_blockTop = upperTop;
        m_y = lowerTop + m_titleRowHeight;
        m_rowsOnPage = 0;
        m_painter.setFont(m_cellFont);
    }

    void drawRow(int row) {
        const QRectF rowRect(m_edges.front(), m_y, m_edges.back() - m_edges.front(), m_rowHeight);
        m_lines.append(QLineF(rowRect.topLeft(), rowRect.topRight()));
        const QString* cells =
            m_cells.data() + static_cast<std::size_t>(row) * phonelist::kFieldCount;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const phonelist::GridColumn& column = m_columns[c];
            const QString& text = cells[column.field];
            if (text.isEmpty()) continue;
            int align = Qt::AlignLeft;
            if (column.centred)
                align = Qt::AlignHCenter;
            else if (phonelist::kFields[static_cast<std::size_t>(column.field)].type ==
                     phonelist::FieldType::Integer)
                align = Qt::AlignRight;
            drawFitted(QRectF(m_edges[c], m_y, m_edges[c + 1] - m_edges[c], m_rowHeight), align,
                       text, m_cellFont, *m_cellMetrics);
        }
        m_y += m_rowHeight;
        ++m_rowsOnPage;
    }

    // One line of text inside a grid cell in the painter's current font. A text wider than
    // its cell is narrowed rather than cut, as far as it stays legible; beyond that it is cut
    // at the cell's edge.
    void drawFitted(const QRectF& cell, int align, const QString& text, const QFont& font,
                    const QFontMetricsF& metrics) {
        const QRectF inner = cell.adjusted(m_padding, 0, -m_padding, 0);
        if (inner.width() <= 0 || text.isEmpty()) return;
        const int flags = align | Qt::AlignVCenter | Qt::TextSingleLine;
        const double advance = metrics.horizontalAdvance(text);
        if (advance <= inner.width()) {
            m_painter.drawText(inner, flags, text);
            return;
        }
        QFont narrowed = font;
        narrowed.setStretch(
            std::max(kMinStretch, static_cast<int>(100.0 * inner.width() / advance)));
        m_painter.setFont(narrowed);
        m_painter.drawText(inner, flags, text);
        m_painter.setFont(font);
    }

    // The rules of the grid part on this page, drawn in one go.
    void finishGridBlock() {
        const double titleBottom = m_blockTop + m_titleRowHeight;
        const double bottom = m_y;
        m_lines.append(QLineF(m_edges.front(), bottom, m_edges.back(), bottom));
        std::vector<bool> spanEdge(m_edges.size(), false);
        for (const auto& [first, count] : m_spans) {
            spanEdge[static_cast<std::size_t>(first)] = true;
            spanEdge[static_cast<std::size_t>(first + count)] = true;
        }
        for (std::size_t e = 0; e < m_edges.size(); ++e)
            m_lines.append(
                QLineF(m_edges[e], spanEdge[e] ? m_blockTop : titleBottom, m_edges[e], bottom));
        m_painter.setPen(m_gridPen);
        m_painter.drawLines(m_lines);
        m_lines.clear();
    }

    QPagedPaintDevice& m_device;
    QPainter& m_painter;
    const std::vector<QString>& m_cells;
    const int m_rowCount;
    const QStringList& m_footerLeft;
    const QStringList& m_footerRight;
    const std::vector<phonelist::GridColumn>& m_columns;
    const std::vector<std::pair<int, int>> m_spans;
    const QRectF m_content;
    const double m_px;  // one screen pixel in device units
    double m_scale = 1.0;
    std::vector<double> m_edges;  // left edge of every column, then the right edge of the last
    QFont m_headerFont, m_footerFont, m_cellFont, m_titleFont;
    std::optional<QFontMetricsF> m_cellMetrics, m_titleMetrics;
    double m_rowHeight = 0, m_titleRowHeight = 0, m_padding = 0;
    QPen m_gridPen, m_framePen;
    std::unique_ptr<QTextDocument> m_before, m_after;

    int m_pages = 0;
    double m_y = 0, m_bodyTop = 0, m_bodyBottom = 0, m_blockTop = 0;
    int m_rowsOnPage = 0;
    QList<QLineF> m_lines;
};

}  // namespace

GridPrinter::GridPrinter() : m_widths(nominalWidths()) {}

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
        if (columnWidths.size() != columnCount)
            throw std::invalid_argument("GridPrinter::setGrid: expected one width per column");
        std::vector<double> given(columnWidths.begin(), columnWidths.end());
        for (double& width : given) width = std::max(0.0, width);
        // A grid with every column hidden still prints, in the nominal widths.
        if (std::accumulate(given.begin(), given.end(), 0.0) > 0) widths = std::move(given);
    }

    std::vector<QString> cells;
    cells.reserve(rows.size() * phonelist::kFieldCount);
    for (const phonelist::Row& row : rows)
        for (const phonelist::Value& value : row) cells.push_back(cellText(value));

    m_cells = std::move(cells);
    m_rowCount = static_cast<int>(rows.size());
    m_widths = std::move(widths);
}

void GridPrinter::clearGrid() {
    m_cells.clear();
    m_rowCount = 0;
    m_widths = nominalWidths();
}

void GridPrinter::clearFooterTexts() {
    m_footerLeft.clear();
    m_footerRight.clear();
}

void GridPrinter::addFooterLeftText(const QString& line) { m_footerLeft.append(line); }

void GridPrinter::addFooterRightText(const QString& line) { m_footerRight.append(line); }

int GridPrinter::print(QPagedPaintDevice& device) const {
    device.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                          QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("Не удалось начать печать на выбранном устройстве");
    try {
        FormPainter form(device, painter, m_cells, m_rowCount, m_widths, m_footerLeft,
                         m_footerRight);
        const int pages = form.run();
        painter.end();
        return pages;
    } catch (...) {
        painter.end();
        throw;
    }
}

QPrinter& GridPrinter::printer() {
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                  QPageLayout::Millimeter);
    }
    return *m_printer;
}

int GridPrinter::preview(QWidget* parent, const ErrorHandler& onError) {
    QPrintPreviewDialog dialog(&printer(), parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &onError, &dialog](QPrinter* target) {
                         // An exception must not cross the dialog's event loop.
                         try {
                             print(*target);
                         } catch (const std::exception& error) {
                             const QString message = QString::fromUtf8(error.what());
                             if (onError)
                                 onError(message);
                             else
                                 QMessageBox::critical(
                                     &dialog, QGuiApplication::applicationDisplayName(), message);
                         }
                     });
    // A page should be legible at a glance: the preview takes most of the screen.
    if (const QScreen* screen =
            parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog.resize(area.width() * 3 / 4, area.height() * 9 / 10);
    }
    return dialog.exec();
}

}  // namespace print
