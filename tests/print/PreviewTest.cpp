/*
 * Runs the print preview modally and inspects it from a timer that fires inside the dialog's own
 * event loop. Each test fills a GridPrinter with generated rows; the helper reads the page count
 * and the printer, then rejects the dialog so that the blocking preview() call returns. The page
 * setup is read back, or changed between two previews, through the printer the GridPrinter owns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include "phonelist/Fields.h"
#include "phonelist/PhoneNumber.h"
#include "print/GridPrinter.h"

namespace {

// The row index goes in modulo 100, so 400 rows hold the same 100 rows of numbers four times over.
std::vector<phonelist::Row> numberedRows(int count) {
    std::vector<phonelist::Row> rows(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot)
            rows[static_cast<std::size_t>(r)][phonelist::telField(slot)] =
                phonelist::writtenForm(44, r % 100, slot);
    return rows;
}

// Looks at the open preview once its loop runs, then closes it as the user would.
int previewPageCount(print::GridPrinter& printer, QPrinter** seenPrinter = nullptr) {
    // Stays -1 when the preview widget is not found, which fails the tests' comparisons.
    int pages = -1;
    // Must be queued before preview() blocks.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
        if (seenPrinter) *seenPrinter = dialog->printer();
        dialog->reject();
    });
    EXPECT_EQ(printer.preview(), QDialog::Rejected);
    return pages;
}

TEST(GridPrinterPreview, ShowsTheFormPageByPageOnTheOwnPrinter) {
    print::GridPrinter printer;
    printer.setGrid(numberedRows(400));
    printer.addFooterLeftText("/tmp/a.tel");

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

TEST(GridPrinterPreview, KeepsThePageSetupForTheNextPreview) {
    print::GridPrinter printer;
    printer.setGrid(numberedRows(400));
    const int portrait = previewPageCount(printer);
    printer.printer().setPageOrientation(QPageLayout::Landscape);
    const int landscape = previewPageCount(printer);
    EXPECT_EQ(printer.printer().pageLayout().orientation(), QPageLayout::Landscape);
    // A landscape page is lower and holds fewer rows, so the same grid needs more pages.
    EXPECT_GT(landscape, portrait);
}

}  // namespace
