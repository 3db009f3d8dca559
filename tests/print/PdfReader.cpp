/*
 * Reads finished PDFs back for the print tests by running poppler's command-line tools and parsing
 * what they write to standard output. Text, word positions and font names come from the tools'
 * text output, while the grid's rules are found in a rendered picture of one page. The calls share
 * no state: each starts its own process and waits for it. A tool that is missing, fails or takes
 * too long ends in a std::runtime_error, so a test cannot mistake it for an empty page.
 */
#include "PdfReader.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace printtest {

namespace {

// Gives the tool's raw standard output, which a picture needs because decoding it as text would
// damage it. waitForFinished also returns false when the process did not start, so that case
// throws too, as does a run of more than 60 seconds.
QByteArray runForBytes(const QString& tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        throw std::runtime_error(tool.toStdString() + " is not installed (poppler-utils)");
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(tool.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

QString run(const QString& tool, const QStringList& arguments) {
    return QString::fromUtf8(runForBytes(tool, arguments));
}

QString unescapeHtml(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand has to be last. A word that really reads as an escaped less-than sign arrives
    // with its own ampersand escaped; replacing that first would create a new entity, and a later
    // line would wrongly turn it into the sign itself.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

}  // namespace

// The layout option keeps texts that stand side by side on one output line, so a whole footer can
// be found as a single line.
QStringList pdfPageTexts(const QString& pdfPath) {
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, the last one too.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.pop_back();
    return pages;
}

std::vector<PdfPage> pdfPageWords(const QString& pdfPath) {
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    // One pattern matches both kinds of element so that they come in document order. Groups 1 and
    // 2 are filled for a page, 3 to 7 for a word; a word belongs to the last page seen before it.
    static const QRegularExpression pageOrWord(QStringLiteral(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfPage> pages;
    for (const QRegularExpressionMatch& m : pageOrWord.globalMatch(html)) {
        if (m.capturedLength(1) > 0) {
            pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        } else if (!pages.empty()) {
            pages.back().words.push_back({unescapeHtml(m.captured(7)), m.captured(3).toDouble(),
                                          m.captured(4).toDouble(), m.captured(5).toDouble(),
                                          m.captured(6).toDouble()});
        }
    }
    return pages;
}

QStringList pdfFonts(const QString& pdfPath) {
    QStringList fonts;
    const QStringList lines = run(QStringLiteral("pdffonts"), {pdfPath}).split(QLatin1Char('\n'));
    // Two heading lines, then one font a line, its name first.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString name = lines[i].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty()) fonts.append(name);
    }
    return fonts;
}

// Renders one page, counted from 0, and returns the x positions in points of the vertical rules
// crossing the band from yTop to yBottom, both measured from the top of the page. The band should
// hold no text. At 288 dpi four pixels make one point, fine enough to separate thin rules. An
// empty result means that no pixel row had two or more dark runs.
std::vector<double> pdfVerticalRules(const QString& pdfPath, int page, double yTop,
                                     double yBottom) {
    constexpr int kPixelsPerPoint = 4;
    // Grey values run from 0 for black to 255 for white; the limit also takes in the greyed pixels
    // of a thin smoothed line.
    constexpr int kDark = 160;
    const QString number = QString::number(page + 1);
    const QByteArray pgm = runForBytes(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(72 * kPixelsPerPoint),
         QStringLiteral("-f"), number, QStringLiteral("-l"), number, pdfPath});
    QImage image;
    if (!image.loadFromData(pgm, "PGM")) throw std::runtime_error("pdftoppm gave no picture");
    image = image.convertToFormat(QImage::Format_Grayscale8);

    // The centres of the dark runs of each pixel row of the band.
    std::vector<std::vector<double>> rows;
    const int first = std::max(0, static_cast<int>(yTop * kPixelsPerPoint));
    const int last = std::min(image.height() - 1, static_cast<int>(yBottom * kPixelsPerPoint));
    for (int y = first; y <= last; ++y) {
        const uchar* line = image.constScanLine(y);
        std::vector<double> centres;
        for (int x = 0; x < image.width();) {
            if (line[x] >= kDark) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && line[x] < kDark) ++x;
            // x already stands one past the run, hence the - 1. Dark pixels 400 to 403 give (400 +
            // 404 - 1) / 2 = 401.5 pixels, which is 100.375 points.
            centres.push_back((start + x - 1) / 2.0 / kPixelsPerPoint);
        }
        // A horizontal rule across the grid is one long dark run and a blank row has none, so
        // neither takes part in the vote below.
        if (centres.size() > 1) rows.push_back(std::move(centres));
    }
    std::map<std::size_t, int> counts;
    for (const auto& centres : rows) ++counts[centres.size()];
    if (counts.empty()) return {};
    // The number of rules is the run count that the largest number of pixel rows agree on, so a
    // few disturbed rows are outvoted. On a tie the smaller count wins, because the map is in
    // ascending order and max_element keeps the first maximum.
    const std::size_t common =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // Only rows with the agreed count are averaged, since in the others the k-th run may belong to
    // a different rule. The divisor is the number of those rows.
    std::vector<double> rules(common, 0.0);
    for (const auto& centres : rows) {
        if (centres.size() != common) continue;
        for (std::size_t k = 0; k < common; ++k) rules[k] += centres[k];
    }
    for (double& rule : rules) rule /= counts[common];
    return rules;
}

// Compatibility normalization splits the ligatures into letters again, and simplified then reduces
// each stretch of whitespace, line breaks included, to one space.
QString simplified(const QString& text) {
    // The printed font joins "fi" and "fl" into ligatures; a temporary folder's random name
    // holds them now and then.
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

}  // namespace printtest
