/*
 * Pins the fixed wording that the form prints above and below its grid. The tests ask the print
 * namespace for lists of paragraphs, each made of text runs. They check them in two ways:
 * plainText gives a paragraph's wording, and a walk over the runs shows which parts are bold. The
 * size checks are assertions because the indexing after them needs that many paragraphs.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "print/FormText.h"

namespace {

using print::Paragraph;
using print::plainText;

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(FormText, BeforeGridIsHeadingAndLegendBetweenEmptyLines) {
    const std::vector<Paragraph> paragraphs = print::textBeforeGrid();
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_TRUE(paragraphs[0].empty());
    EXPECT_EQ(plainText(paragraphs[1]), u("\tКоды результата:"));
    EXPECT_EQ(plainText(paragraphs[2]),
              u("\t99 - Не существует телефон; 1 - Опрошен; 2 - Отказ; "
                "3 - Не взяли трубку/занято; 4 - Не подходит по квоте; 5 - Не квартира."));
    EXPECT_TRUE(paragraphs[3].empty());
}

TEST(FormText, BoldPartsAreTheHeadingAndTheCodes) {
    const std::vector<Paragraph> paragraphs = print::textBeforeGrid();
    // Runs are gathered over all four paragraphs in reading order, so the comparison also fails
    // when a dash, a description or a separator turns bold.
    QStringList bold;
    for (const Paragraph& paragraph : paragraphs)
        for (const print::TextRun& run : paragraph)
            if (run.bold) bold.append(run.text);
    EXPECT_EQ(bold, (QStringList{u("Коды результата:"), QStringLiteral("99"), QStringLiteral("1"),
                                 QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                 QStringLiteral("5")}));
}

TEST(FormText, CodesAddedInTheSettingsFollowTheSixInTheirOrder) {
    const std::vector<Paragraph> paragraphs =
        print::textBeforeGrid({{6, u("Частичное интервью")}, {7, u("Автоответчик")}});
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_EQ(plainText(paragraphs[2]),
              u("\t99 - Не существует телефон; 1 - Опрошен; 2 - Отказ; "
                "3 - Не взяли трубку/занято; 4 - Не подходит по квоте; 5 - Не квартира; "
                "6 - Частичное интервью; 7 - Автоответчик."));
    QStringList bold;
    for (const print::TextRun& run : paragraphs[2])
        if (run.bold) bold.append(run.text);
    // Only the legend is walked here, without the heading. Its first six bold runs are 99 and 1 to
    // 5, so mid(6) starts at the added codes.
    EXPECT_EQ(bold.mid(6), (QStringList{QStringLiteral("6"), QStringLiteral("7")}));
}

TEST(FormText, AfterGridIsSevenBoldParagraphsWithTheSignatureLines) {
    const std::vector<Paragraph> paragraphs = print::textAfterGrid();
    ASSERT_EQ(paragraphs.size(), 7u);
    const QStringList expected{
        QString(),
        QString(),
        u("Дата начала___________     Дата окончания __________\tДата контроля_____________"),
        QString(),
        u("Интервьюер  ___________/_______________________/\t"
          "Контролер __________/__________________/"),
        QString(),
        QString(),
    };
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        EXPECT_EQ(plainText(paragraphs[i]), expected[static_cast<qsizetype>(i)]) << i;
        // A paragraph without runs passes this loop; the wording check above is what covers it.
        for (const print::TextRun& run : paragraphs[i]) EXPECT_TRUE(run.bold) << i;
    }
}

}  // namespace
