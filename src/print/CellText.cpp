#include "CellText.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QFontMetricsF>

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
    QStringList lines{text};
    if (m_wrap == Wrap::AtWords) {
        if (const QStringList wrapped = this->wrapped(text, stretched(m_font, kMinStretch));
            wrapped.size() > 1) {
            if (auto set = narrowed(wrapped)) return *std::move(set);
            lines = wrapped;
        }
    }

    // A word that is wider than the cell on its own is not broken up: it would read as two.
    // The lines get smaller until the widest fits, in proportion to what is missing.
    QFont font = stretched(m_font, kMinStretch);
    const auto widest = [&] {
        const QFontMetricsF metrics(font, m_device);
        double width = 0;
        for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    double size = m_font.pointSizeF();
    double width = widest();
    for (int attempt = 0; attempt < 8 && size > kMinPointSize && width > m_width; ++attempt) {
        size = std::max(kMinPointSize, size * std::min(0.97, 0.98 * m_width / width));
        font.setPointSizeF(size);
        width = widest();
    }
    const QFontMetricsF metrics(font, m_device);
    CellText set{font, lines, {}, metrics.height(), metrics.ascent()};
    for (const QString& line : lines) set.advances.push_back(metrics.horizontalAdvance(line));
    return set;
}

QStringList CellTextFitter::wrapped(const QString& text, const QFont& narrowest) const {
    const QFontMetricsF metrics(narrowest, m_device);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(joined) <= m_width) {
            line = joined;
            continue;
        }
        lines.append(std::exchange(line, word));
        if (lines.size() >= kMaxLines) return {};
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

}  // namespace print
