#include "FormText.h"

#include "phonelist/PhoneNumber.h"

namespace print {

namespace {
const QString kTab = QStringLiteral("\t");
}

std::vector<Paragraph> textBeforeGrid() {
    Paragraph legend{{kTab, false}};
    const auto& codes = phonelist::resultCodes();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) legend.push_back({QStringLiteral("; "), false});
        legend.push_back({QString::number(codes[i].code), true});
        legend.push_back({QStringLiteral(" - ") +
                              QString::fromUtf8(codes[i].legend.data(),
                                                static_cast<qsizetype>(codes[i].legend.size())),
                          false});
    }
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
