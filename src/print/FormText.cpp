/*
 * Builds the fixed Russian wording that stands above and below the phone grid, as lists of
 * paragraphs made of runs in normal or bold weight. The legend joins the program's result codes
 * and the caller's extra ones into a single paragraph through one shared helper. Nothing here
 * measures or wraps text.
 */
#include "FormText.h"

#include "phonelist/PhoneNumber.h"

namespace print {

namespace {
const QString kTab = QStringLiteral("\t");
}

std::vector<Paragraph> textBeforeGrid(const std::vector<LegendCode>& extraCodes) {
    Paragraph legend{{kTab, false}};
    const auto add = [&legend](std::int32_t code, const QString& text) {
        // The legend starts out holding the tab alone, so a size above 1 means a code is already
        // there. Codes 1 and 2 with texts A and B thus give "1 - A; 2 - B" after the tab, with no
        // separator at either end.
        if (legend.size() > 1) legend.push_back({QStringLiteral("; "), false});
        legend.push_back({QString::number(code), true});
        legend.push_back({QStringLiteral(" - ") + text, false});
    };
    for (const phonelist::ResultCode& code : phonelist::resultCodes()) {
        // The length is passed along, so the legend's bytes need no terminating null.
        add(code.code,
            QString::fromUtf8(code.legend.data(), static_cast<qsizetype>(code.legend.size())));
    }
    for (const LegendCode& code : extraCodes) add(code.code, code.legend);
    legend.push_back({QStringLiteral("."), false});

    return {
        {},
        {{kTab, false}, {QStringLiteral("Коды результата:"), true}},
        legend,
        {},
    };
}

std::vector<Paragraph> textAfterGrid() {
    const auto bold = [](const QString& text) { return Paragraph{{text, true}}; };
    return {
        {},
        {},
        bold(QStringLiteral("Дата начала___________     Дата окончания __________\t"
                            "Дата контроля_____________")),
        {},
        bold(QStringLiteral("Интервьюер  ___________/_______________________/\t"
                            "Контролер __________/__________________/")),
        {},
        {},
    };
}

QString plainText(const Paragraph& paragraph) {
    QString out;
    for (const TextRun& run : paragraph) out += run.text;
    return out;
}

}  // namespace print
