#include "FormPainter.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>

#include "CellText.h"
#include "FormText.h"
#include "PrintError.h"
#include "phonelist/Fields.h"
#include "phonelist/GridColumns.h"

namespace print {

namespace {

// Sizes given in pixels are screen pixels of the grid as the user sees it.
constexpr double kScreenDpi = 96.0;
constexpr double kHeaderPx = 16.0;
constexpr double kFooterPx = 11.0;
constexpr double kCellPx = 13.0;
constexpr double kTitlePx = 11.0;
constexpr double kTextPt = 8.0;
const QColor kTitleBackground(224, 224, 224);
constexpr double kMmPerInch = 25.4;
// Room between a cell's text and its rules, and the height a code needs to be written into
// a row by hand.
constexpr double kCellPaddingMm = 0.8;
constexpr double kMinRowMm = 5.0;
// Distinct forms of a column's texts measured one by one; texts of other forms beyond these
// are measured each.
constexpr qsizetype kFormLimit = 4096;

// The widest text of every field in the font, walked row by row as the cells lie. Numbers
// and codes differ in their digits only, so each form of them is measured once, in every
// digit: no mix of digits is wider than the widest digit in every place.
std::vector<double> widestTexts(const QFontMetricsF& metrics, const std::vector<QString>& cells,
                                int rowCount) {
    struct Field {
        QSet<QString> forms;
        QString previous;
        double widest = 0;
    };
    const auto formOf = [](QChar c) { return c >= u'0' && c <= u'9' ? QChar(u'0') : c; };
    const auto hasForm = [&](const QString& text, const QString& form) {
        if (text.size() != form.size()) return false;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (formOf(text[i]) != form[i]) return false;
        return true;
    };
    std::vector<Field> fields(phonelist::kFieldCount);
    QString form;
    const QString* text = cells.data();
    for (int row = 0; row < rowCount; ++row) {
        for (Field& field : fields) {
            const QString& cell = *text++;
            // The numbers of a list come in runs of one form.
            if (cell.isEmpty() || hasForm(cell, field.previous)) continue;
            form.resize(cell.size());
            for (qsizetype i = 0; i < cell.size(); ++i) form[i] = formOf(cell[i]);
            field.previous = form;
            if (field.forms.contains(form)) continue;
            if (field.forms.size() < kFormLimit)
                field.forms.insert(form);
            else
                field.widest = std::max(field.widest, metrics.horizontalAdvance(cell));
        }
    }
    std::vector<double> widest;
    for (Field& field : fields) {
        for (const QString& shape : std::as_const(field.forms)) {
            if (!shape.contains(QLatin1Char('0'))) {
                field.widest = std::max(field.widest, metrics.horizontalAdvance(shape));
                continue;
            }
            for (char digit = '0'; digit <= '9'; ++digit)
                field.widest =
                    std::max(field.widest, metrics.horizontalAdvance(QString(shape).replace(
                                               QLatin1Char('0'), QLatin1Char(digit))));
        }
        widest.push_back(field.widest);
    }
    return widest;
}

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

bool isNote(int field) { return field >= phonelist::noteField(1); }

// What one page carries, worked out before anything is painted so that the number of pages
// is known from the start.
struct PagePlan {
    bool before = false;  // the text before the grid
    bool grid = false;    // the titles and the rows [firstRow, endRow)
    int firstRow = 0;
    int endRow = 0;
    bool after = false;  // the text after the grid
};

// One run of painting: the layout of the whole form first, then the pages one by one.
class FormPainter {
public:
    FormPainter(QPagedPaintDevice& device, const std::vector<QString>& cells, int rowCount,
                const std::vector<double>& widths, const QStringList& footerLeft,
                const QStringList& footerRight, const std::vector<LegendCode>& extraCodes)
        : m_device(device),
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
        // The fonts shrink with the grid as far as the nominal grid needs to fit the page.
        m_scale = std::min(1.0, m_content.width() / (nominal * device.logicalDpiX() / kScreenDpi));

        m_headerFont = sansFont(kHeaderPx, true);
        m_footerFont = sansFont(kFooterPx, false);
        const double mm = device.logicalDpiY() / kMmPerInch;
        m_padding = std::max(2 * m_px * m_scale, kCellPaddingMm * mm);
        m_gridPen = QPen(Qt::black, m_px * m_scale);
        m_framePen = QPen(Qt::black, m_px);

        // Every column is as wide as its texts and its lower title need, where the page
        // allows; the widths the user gave share out the rest.
        const QFont cellFont = sansFont(kCellPx * m_scale, false);
        const QFont titleFont = sansFont(kTitlePx * m_scale, false);
        const QFontMetricsF cellMetrics(cellFont, &device);
        const QFontMetricsF titleMetrics(titleFont, &device);
        const std::vector<double> widest = widestTexts(cellMetrics, cells, rowCount);
        std::vector<double> needed;
        for (const phonelist::GridColumn& column : m_columns) {
            const double text = widest[static_cast<std::size_t>(column.field)];
            const double title =
                titleMetrics.horizontalAdvance(QString::fromStdString(column.lower));
            // A device unit over, so that the sums of the edges never leave a text a hair
            // short of its width.
            needed.push_back(std::max(text, title) + 2 * m_padding + 1);
        }
        const std::vector<double> shares = shareColumnWidths(widths, needed, m_content.width());
        m_edges.push_back(m_content.left());
        for (double width : shares) m_edges.push_back(m_edges.back() + width);

        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const double room = innerWidth(m_edges[c + 1] - m_edges[c]);
            m_cellFitters.emplace_back(cellFont, room, &device,
                                       isNote(m_columns[c].field) ? Wrap::AtWords : Wrap::Never);
            m_lowerTitles.push_back(
                fitTitle(titleFont, room, QString::fromStdString(m_columns[c].lower)));
        }
        for (const auto& [first, count] : m_spans)
            m_upperTitles.push_back(
                fitTitle(titleFont, innerWidth(m_edges[first + count] - m_edges[first]),
                         QString::fromStdString(m_columns[first].upper).trimmed()));
        m_rowHeight = std::max(m_cellFitters.front().lineHeight() + 2 * m_padding, kMinRowMm * mm);
        m_upperTitleHeight = titleRowHeight(m_upperTitles);
        m_lowerTitleHeight = titleRowHeight(m_lowerTitles);

        m_before = makeTextBlock(textBeforeGrid(extraCodes), &device, m_content.width());
        m_after = makeTextBlock(textAfterGrid(), &device, m_content.width());
        layOut();
    }

    int pageCount() const { return static_cast<int>(m_pages.size()); }

    // Paints the pages in order, telling progress after each; stops early when it says so.
    // Returns the number of pages painted.
    int run(QPainter& painter, const PageProgress& progress) {
        const int total = pageCount();
        if (progress && !progress(0, total)) return 0;
        for (int page = 0; page < total; ++page) {
            if (page > 0 && !m_device.newPage())
                throw PrintError("Не удалось начать новую страницу печати");
            paintPage(painter, m_pages[static_cast<std::size_t>(page)], page + 1);
            if (progress && !progress(page + 1, total)) return page + 1;
        }
        return total;
    }

private:
    // A column narrower than its padding still shows its text, with less padding.
    double innerWidth(double cell) const { return cell - 2 * std::min(m_padding, cell / 8); }

    CellText fitTitle(const QFont& font, double room, const QString& text) {
        if (room <= 0 || text.isEmpty()) return {font, {}, {}, 0, 0};
        return CellTextFitter(font, room, &m_device, Wrap::AtWords).fit(text);
    }

    double titleRowHeight(const std::vector<CellText>& titles) const {
        double height = QFontMetricsF(sansFont(kTitlePx * m_scale, false), &m_device).height();
        for (const CellText& title : titles)
            height = std::max(height, title.lineHeight * static_cast<double>(title.lines.size()));
        return height + 2 * m_padding;
    }

    const QString* rowCells(int row) const {
        return m_cells.data() + static_cast<std::size_t>(row) * phonelist::kFieldCount;
    }

    // Only a note can go onto more lines and make its row taller.
    double rowHeight(int row) {
        double height = m_rowHeight;
        const QString* cells = rowCells(row);
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const QString& text = cells[m_columns[c].field];
            if (text.isEmpty() || !isNote(m_columns[c].field) || m_cellFitters[c].width() <= 0)
                continue;
            const CellText& set = m_cellFitters[c].fit(text);
            height = std::max(
                height, set.lineHeight * static_cast<double>(set.lines.size()) + 2 * m_padding);
        }
        return height;
    }

    void layOut() {
        const QFontMetricsF header(m_headerFont, &m_device);
        m_bodyTop = m_content.top() + header.height() + 2 * m_px + 2.5 * m_px + 6 * m_px;
        const QFontMetricsF footer(m_footerFont, &m_device);
        const auto footerLines =
            std::max<qsizetype>(1, std::max(m_footerLeft.size(), m_footerRight.size()));
        m_footerTop = m_content.bottom() - static_cast<double>(footerLines) * footer.height();
        m_bodyBottom = m_footerTop - 5 * m_px - 6 * m_px;

        m_rowHeights.resize(static_cast<std::size_t>(m_rowCount));
        for (int row = 0; row < m_rowCount; ++row)
            m_rowHeights[static_cast<std::size_t>(row)] = rowHeight(row);

        const double titles = m_upperTitleHeight + m_lowerTitleHeight;
        PagePlan page;
        page.before = true;
        double y = m_bodyTop + m_before->size().height();
        const auto nextPage = [&] {
            m_pages.push_back(page);
            page = PagePlan{};
            y = m_bodyTop;
        };
        const double firstRow = m_rowCount > 0 ? m_rowHeights.front() : m_rowHeight;
        if (y + titles + firstRow > m_bodyBottom) nextPage();
        page.grid = true;
        y += titles;
        for (int row = 0; row < m_rowCount; ++row) {
            const double height = m_rowHeights[static_cast<std::size_t>(row)];
            if (y + height > m_bodyBottom && page.endRow > page.firstRow) {
                nextPage();
                page.grid = true;
                page.firstRow = page.endRow = row;
                y += titles;
            }
            page.endRow = row + 1;
            y += height;
        }
        if (y + m_after->size().height() > m_bodyBottom && y > m_bodyTop) nextPage();
        page.after = true;
        m_pages.push_back(page);
    }

    void paintPage(QPainter& painter, const PagePlan& page, int number) {
        m_y = m_bodyTop;
        drawHeader(painter);
        drawFooter(painter, number);
        if (page.before) drawTextBlock(painter, *m_before);
        if (page.grid) {
            drawTitles(painter);
            for (int row = page.firstRow; row < page.endRow; ++row) drawRow(painter, row);
            finishGridBlock(painter);
        }
        if (page.after) drawTextBlock(painter, *m_after);
    }

    void drawDoubleLine(QPainter& painter, double y) {
        painter.setPen(m_framePen);
        painter.drawLine(QPointF(m_content.left(), y), QPointF(m_content.right(), y));
        painter.drawLine(QPointF(m_content.left(), y + 2.5 * m_px),
                         QPointF(m_content.right(), y + 2.5 * m_px));
    }

    void drawHeader(QPainter& painter) {
        const QFontMetricsF metrics(m_headerFont, &m_device);
        const QRectF line(m_content.left(), m_content.top(), m_content.width(), metrics.height());
        painter.setFont(m_headerFont);
        painter.setPen(Qt::black);
        painter.drawText(
            line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
            QStringLiteral("СПИСОК ТЕЛЕФОНОВ"));
        drawDoubleLine(painter, line.bottom() + 2 * m_px);
    }

    // The file on the left, the page number in the middle, the moment of printing on the
    // right. A long path gives way to the others: its middle is left out, both ends stay.
    void drawFooter(QPainter& painter, int number) {
        const QFontMetricsF metrics(m_footerFont, &m_device);
        drawDoubleLine(painter, m_footerTop - 5 * m_px);
        painter.setFont(m_footerFont);
        painter.setPen(Qt::black);
        const double gap = 4 * metrics.averageCharWidth();
        const QString pageText = QStringLiteral("Стр. %1 из %2").arg(number).arg(pageCount());
        const double pageWidth = metrics.horizontalAdvance(pageText);
        const double pageLeft = m_content.center().x() - pageWidth / 2;
        const auto lines =
            std::max<qsizetype>(1, std::max(m_footerLeft.size(), m_footerRight.size()));
        for (qsizetype i = 0; i < lines; ++i) {
            const QRectF line(m_content.left(),
                              m_footerTop + static_cast<double>(i) * metrics.height(),
                              m_content.width(), metrics.height());
            QString right = i < m_footerRight.size() ? singleLine(m_footerRight[i]) : QString();
            QString left = i < m_footerLeft.size() ? singleLine(m_footerLeft[i]) : QString();
            double leftRoom = m_content.width();
            double rightRoom = m_content.width();
            if (i == 0) {
                painter.drawText(QRectF(pageLeft, line.top(), pageWidth, line.height()),
                                 Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, pageText);
                leftRoom = pageLeft - gap - m_content.left();
                rightRoom = m_content.right() - (pageLeft + pageWidth) - gap;
            }
            right = metrics.elidedText(right, Qt::ElideMiddle, std::max(0.0, rightRoom));
            const double rightWidth = right.isEmpty() ? 0.0 : metrics.horizontalAdvance(right);
            leftRoom = std::min(leftRoom, m_content.width() - rightWidth - gap);
            left = metrics.elidedText(left, Qt::ElideMiddle, std::max(0.0, leftRoom));
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, left);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, right);
        }
    }

    void drawTextBlock(QPainter& painter, QTextDocument& doc) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.save();
        painter.translate(m_content.left(), m_y);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        m_y += doc.size().height();
    }

    void drawTitles(QPainter& painter) {
        const double upperTop = m_y;
        const double lowerTop = upperTop + m_upperTitleHeight;
        const double gridLeft = m_edges.front();
        const double gridRight = m_edges.back();
        painter.fillRect(QRectF(gridLeft, upperTop, gridRight - gridLeft,
                                lowerTop + m_lowerTitleHeight - upperTop),
                         kTitleBackground);

        painter.setPen(Qt::black);
        for (std::size_t s = 0; s < m_spans.size(); ++s) {
            const auto [first, count] = m_spans[s];
            const QRectF cell(m_edges[first], upperTop, m_edges[first + count] - m_edges[first],
                              m_upperTitleHeight);
            drawCellText(painter, cell, Qt::AlignHCenter, m_upperTitles[s]);
            m_lines.append(QLineF(cell.topLeft(), cell.topRight()));
        }
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const QRectF cell(m_edges[c], lowerTop, m_edges[c + 1] - m_edges[c],
                              m_lowerTitleHeight);
            drawCellText(painter, cell, Qt::AlignHCenter, m_lowerTitles[c]);
        }
        m_lines.append(QLineF(gridLeft, lowerTop, gridRight, lowerTop));
        m_blockTop = upperTop;
        m_y = lowerTop + m_lowerTitleHeight;
    }

    void drawRow(QPainter& painter, int row) {
        const double height = m_rowHeights[static_cast<std::size_t>(row)];
        m_lines.append(QLineF(m_edges.front(), m_y, m_edges.back(), m_y));
        const QString* cells = rowCells(row);
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const phonelist::GridColumn& column = m_columns[c];
            const QString& text = cells[column.field];
            if (text.isEmpty() || m_cellFitters[c].width() <= 0) continue;
            int align = Qt::AlignLeft;
            if (column.centred)
                align = Qt::AlignHCenter;
            else if (phonelist::kFields[static_cast<std::size_t>(column.field)].type ==
                     phonelist::FieldType::Integer)
                align = Qt::AlignRight;
            drawCellText(painter, QRectF(m_edges[c], m_y, m_edges[c + 1] - m_edges[c], height),
                         align, m_cellFitters[c].fit(text));
        }
        m_y += height;
    }

    // The lines of a fitted text, centred as a block in the cell's height. Each line is
    // painted at a point, unclipped: what the fitting measured is all there is to lay out.
    void drawCellText(QPainter& painter, const QRectF& cell, int align, const CellText& set) {
        if (set.lines.isEmpty()) return;
        const double padding = (cell.width() - innerWidth(cell.width())) / 2;
        const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
        if (inner.width() <= 0) return;
        if (painter.font() != set.font) painter.setFont(set.font);
        double top = inner.top() +
                     (inner.height() - set.lineHeight * static_cast<double>(set.lines.size())) / 2;
        for (qsizetype i = 0; i < set.lines.size(); ++i, top += set.lineHeight) {
            const double advance = set.advances[static_cast<std::size_t>(i)];
            double x = inner.left();
            if (align & Qt::AlignHCenter)
                x += (inner.width() - advance) / 2;
            else if (align & Qt::AlignRight)
                x = inner.right() - advance;
            painter.drawText(QPointF(x, top + set.ascent), set.lines[i]);
        }
    }

    // The rules of the grid part on this page, drawn in one go.
    void finishGridBlock(QPainter& painter) {
        const double titleBottom = m_blockTop + m_upperTitleHeight;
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
        painter.setPen(m_gridPen);
        painter.drawLines(m_lines);
        m_lines.clear();
    }

    QPagedPaintDevice& m_device;
    const std::vector<QString>& m_cells;
    const int m_rowCount;
    const QStringList m_footerLeft;
    const QStringList m_footerRight;
    const std::vector<phonelist::GridColumn>& m_columns;
    const std::vector<std::pair<int, int>> m_spans;
    const QRectF m_content;
    const double m_px;  // one screen pixel in device units
    double m_scale = 1.0;
    std::vector<double> m_edges;  // left edge of every column, then the right edge of the last
    QFont m_headerFont, m_footerFont;
    std::vector<CellTextFitter> m_cellFitters;  // one per column
    std::vector<CellText> m_upperTitles;        // one per span
    std::vector<CellText> m_lowerTitles;        // one per column
    double m_rowHeight = 0, m_upperTitleHeight = 0, m_lowerTitleHeight = 0, m_padding = 0;
    QPen m_gridPen, m_framePen;
    std::unique_ptr<QTextDocument> m_before, m_after;

    std::vector<double> m_rowHeights;
    std::vector<PagePlan> m_pages;
    double m_bodyTop = 0, m_bodyBottom = 0, m_footerTop = 0;
    double m_y = 0, m_blockTop = 0;
    QList<QLineF> m_lines;
};

}  // namespace

QString singleLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

std::vector<double> shareColumnWidths(const std::vector<double>& given,
                                      const std::vector<double>& needed, double available) {
    const std::size_t n = given.size();
    std::vector<double> widths(n, 0.0);
    available = std::max(0.0, available);
    const auto neededOf = [&](std::size_t i) {
        return i < needed.size() ? std::max(0.0, needed[i]) : 0.0;
    };
    double allNeeded = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (given[i] > 0) allNeeded += neededOf(i);
    if (allNeeded > available) {
        for (std::size_t i = 0; i < n; ++i)
            if (given[i] > 0) widths[i] = neededOf(i) * available / allNeeded;
        return widths;
    }
    // A column whose share is less than it needs is held at its need, which leaves less to
    // share among the others; every round holds at least one more column or ends.
    std::vector<bool> held(n, false);
    for (bool changed = true; changed;) {
        changed = false;
        double space = available;
        double shares = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (given[i] <= 0) continue;
            if (held[i])
                space -= neededOf(i);
            else
                shares += given[i];
        }
        if (shares <= 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            if (given[i] <= 0 || held[i]) continue;
            widths[i] = given[i] * space / shares;
            if (widths[i] < neededOf(i)) {
                held[i] = true;
                changed = true;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (held[i]) widths[i] = neededOf(i);
    return widths;
}

int paintForm(QPagedPaintDevice& device, QPainter& painter, const FormContent& content,
              const PageProgress& progress) {
    FormPainter form(device, content.cells, content.rowCount, content.widths, content.footerLeft,
                     content.footerRight, content.extraCodes);
    return form.run(painter, progress);
}

}  // namespace print
