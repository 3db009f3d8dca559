#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "phonelist/Fields.h"
#include "phonelist/PhoneNumber.h"
#include "print/GridPrinter.h"
#include "ui/preview/PrintPreview.h"

namespace {

std::vector<phonelist::Row> numberedRows(int count) {
    std::vector<phonelist::Row> rows(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot)
            rows[static_cast<std::size_t>(r)][phonelist::telField(slot)] =
                phonelist::writtenForm(44, r % 100, slot);
    return rows;
}

// Answers the modal dialog of type Dialog as soon as it is up, as the user would: a zero-timer
// that looks again while another window (the pages' progress) is on top.
template <typename Dialog>
void whenUp(const std::function<void(Dialog*)>& answer) {
    QTimer::singleShot(0, [answer] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
            answer(dialog);
        else
            whenUp(answer);
    });
}

// Looks at the open preview once its loop runs, then closes it as the user would.
int previewPageCount(print::GridPrinter& printer, QPrinter** seenPrinter = nullptr) {
    int pages = -1;
    whenUp<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
        if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
        if (seenPrinter) *seenPrinter = dialog->printer();
        dialog->reject();
    });
    EXPECT_EQ(ui::showPrintPreview(printer), QDialog::Rejected);
    return pages;
}

TEST(PrintPreview, ShowsTheFormPageByPageOnTheOwnPrinter) {
    print::GridPrinter printer;
    printer.setGrid(numberedRows(400));
    printer.addFooterLeftText(QStringLiteral("/tmp/a.tel"));

    QPrinter* seen = nullptr;
    const int pages = previewPageCount(printer, &seen);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(seen, &printer.printer());

    const QMarginsF margins = printer.printer().pageLayout().margins(QPageLayout::Millimeter);
    EXPECT_NEAR(margins.left(), 10.0, 0.1);
    EXPECT_NEAR(margins.top(), 10.0, 0.1);
    EXPECT_NEAR(margins.right(), 10.0, 0.1);
    EXPECT_NEAR(margins.bottom(), 10.0, 0.1);
}

TEST(PrintPreview, KeepsThePageSetupForTheNextPreview) {
    print::GridPrinter printer;
    printer.setGrid(numberedRows(400));
    const int portrait = previewPageCount(printer);
    printer.printer().setPageOrientation(QPageLayout::Landscape);
    const int landscape = previewPageCount(printer);
    EXPECT_EQ(printer.printer().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_GT(landscape, portrait);
}

// A long form tells its pages while they are painted; Cancel stops the painting and closes
// the preview, which never opens on a part of the list.
TEST(PrintPreview, CancellingThePagesProgressClosesThePreview) {
    print::GridPrinter printer;
    printer.setGrid(numberedRows(3000));
    int shownAt = -1, pageCount = -1, previewed = -1;
    QString label;
    whenUp<QProgressDialog>([&](QProgressDialog* progress) {
        shownAt = progress->value();
        pageCount = progress->maximum();
        label = progress->labelText();
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
        // What the preview got once it closes: the pages painted until Cancel, not all.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(window))
                QObject::connect(dialog, &QDialog::finished, [&previewed, dialog] {
                    previewed = dialog->findChild<QPrintPreviewWidget*>()->pageCount();
                });
    });
    EXPECT_EQ(ui::showPrintPreview(printer), QDialog::Rejected);
    EXPECT_GT(pageCount, 10);
    EXPECT_LT(shownAt, pageCount);
    EXPECT_GE(previewed, 0);
    EXPECT_LT(previewed, pageCount);
    EXPECT_TRUE(label.startsWith(QStringLiteral("Подготовка страниц…"))) << label.toStdString();
    EXPECT_TRUE(label.endsWith(QStringLiteral(" из %1").arg(pageCount))) << label.toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());
}

}  // namespace
