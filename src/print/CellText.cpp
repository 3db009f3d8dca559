#include "CellText.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

namespace print {

namespace {

// Narrower than this a text stops being legible; it goes onto more lines or gets smaller.
constexpr int kMinStretch = 60;  // percent
// More lines than this make a row stand out from the list; such a text gets smaller instead.
constexpr int kMaxLines = 3;
// Texts kept for reuse per cell width: codes and notes repeat, numbers do not.
constexpr qsizetype kCacheLimit = 4096;
// A font is made no smaller than this, whatever the cell; the text then runs over its edge.
constexpr double kMinPointSize = 0.25;

QFont stretched(const QFont& font, int stretch) {
    QFont out = font;
    if (stretch != 100) out.setStretch(stretch);
    return out;
}

}  // namespace

CellTextFitter::CellTextFitter(const QFont& font, double width, QPaintDevice* device, Wrap wrap)
    : m_font(font),
      m_width(width),
      m_metrics(font, device),
      m_device(device),
      m_wrap(wrap),
      m_lineHeight(m_metrics.height()),
      m_ascent(m_metrics.ascent()) {}

const CellText& CellTextFitter::fit(const QString& text) {
    if (const auto found = m_cache.constFind(text); found != m_cache.constEnd()) return *found;
    if (m_cache.size() < kCacheLimit) return *m_cache.insert(text, compute(text));
    m_last = compute(text);
    return m_last;
}

double CellTextFitter::advance(const QFont& font, const QString& text) const {
    if (font == m_font) return m_metrics.horizontalAdvance(text);
    return QFontMetricsF(font, m_device).horizontalAdvance(text);
}

CellText CellTextFitter::compute(const QString& text) const {
    // The lines narrowed together, as little as the widest of them needs.
    const auto narrowed = [this](const QStringList& lines) -> std::optional<CellText> {
        double widest = 0;
        for (const QString& line : lines) widest = std::max(widest, advance(m_font, line));
        int stretch = widest <= m_width ? 100 : static_cast<int>(100.0 * m_width / widest);
        for (stretch = std::clamp(stretch, kMinStretch, 100); stretch >= kMinStretch;
             stretch -= 2) {
            const QFont font = stretched(m_font, stretch);
            const QFontMetricsF metrics(font, m_device);
            CellText set{font, lines, {}, metrics.height(), metrics.ascent()};
            bool fits = true;
            for (const QString& line : lines) {
                set.advances.push_back(metrics.horizontalAdvance(line));
                fits = fits && set.advances.back() <= m_width;
            }
            if (fits) return set;
        }
        return std::nullopt;
    };

    const double full = advance(m_font, text);
    if (full <= m_width) return {m_font, {text}, {full}, m_lineHeight, m_ascent};
    if (full * kMinStretch / 100.0 <= m_width)
        if (auto one = narrowed({text})) return *std::move(one);
    if (m_wrap == Wrap::AtWords) {
        const QStringList lines = wrapped(text, stretched(m_font, kMinStretch));
        if (!lines.isEmpty())
            if (auto set = narrowed(lines)) return *std::move(set);
    }

    // Smaller until it fits, proportionally to what is missing, with a little to spare.
    QFont font = stretched(m_font, kMinStretch);
    double size = m_font.pointSizeF();
    double width = advance(font, text);
    for (int attempt = 0; attempt < 8 && size > kMinPointSize; ++attempt) {
        size = std::max(kMinPointSize, size * std::min(0.97, 0.98 * m_width / width));
        font.setPointSizeF(size);
        width = advance(font, text);
        if (width <= m_width) break;
    }
    const QFontMetricsF metrics(font, m_device);
    return {font, {text}, {width}, metrics.height(), metrics.ascent()};
}

QStringList CellTextFitter::wrapped(const QString& text, const QFont& narrowest) const {
    const QFontMetricsF metrics(narrowest, m_device);
    const auto fits = [&](const QString& part) {
        return metrics.horizontalAdvance(part) <= m_width;
    };
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.isEmpty()) lines.append(std::exchange(line, QString()));
        if (fits(word)) {
            line = word;
        } else {
            // A word wider than the cell breaks between its characters, never inside one.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
            qsizetype start = 0, goodEnd = 0;
            for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
                if (fits(word.mid(start, end - start))) {
                    goodEnd = end;
                    continue;
                }
                if (goodEnd == start) return {};  // one character wider than the cell
                lines.append(word.mid(start, goodEnd - start));
                start = goodEnd;
                if (!fits(word.mid(start, end - start))) return {};
                goodEnd = end;
            }
            line = word.mid(start);
        }
        if (lines.size() >= kMaxLines) return {};
    }
    if (!line.isEmpty()) lines.append(line);
    return lines.size() <= kMaxLines ? lines : QStringList();
}

}  // namespace print
