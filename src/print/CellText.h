#pragma once

#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringList>

class QPaintDevice;

namespace print {

/// A text set into a cell: the lines it takes and the font they are painted in.
struct CellText {
    QFont font;
    QStringList lines;             ///< at least one
    std::vector<double> advances;  ///< the width of each line in the font
    double lineHeight = 0;
    double ascent = 0;
};

/// Whether a text may be broken onto more lines. A number never is: its parts on two lines
/// read as two numbers.
enum class Wrap { Never, AtWords };

/// Sets texts into cells of one width in one font, printing every character of every text.
/// A text wider than the cell is narrowed as far as it stays legible; a wrappable text that
/// still does not fit goes onto more lines, broken between words; what fits neither way is
/// set in a smaller font. Keeps what it worked out for repeated texts.
class CellTextFitter {
public:
    /// width: the room for the text in device units; device: where it is painted.
    CellTextFitter(const QFont& font, double width, QPaintDevice* device, Wrap wrap);

    /// The text as it is to be painted in the cell.
    const CellText& fit(const QString& text);
    double width() const { return m_width; }
    /// The line height of the unchanged font.
    double lineHeight() const { return m_lineHeight; }

private:
    CellText compute(const QString& text) const;
    double advance(const QFont& font, const QString& text) const;
    QStringList wrapped(const QString& text, const QFont& narrowest) const;

    QFont m_font;
    double m_width;
    QFontMetricsF m_metrics;
    QPaintDevice* m_device;
    Wrap m_wrap;
    double m_lineHeight;
    double m_ascent;
    QHash<QString, CellText> m_cache;
    CellText m_last;
};

}  // namespace print
