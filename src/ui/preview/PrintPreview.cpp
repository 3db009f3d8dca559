#include "PrintPreview.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>

#include "print/GridPrinter.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"

namespace ui {

namespace {

// A form this short is painted in a blink, without a progress window.
constexpr int kQuietPages = 10;

// Events run while a preview paints; a second preview of the same form would paint on the
// same printer.
std::vector<const print::GridPrinter*>& formsInPreview() {
    static std::vector<const print::GridPrinter*> forms;
    return forms;
}

}  // namespace

int showPrintPreview(print::GridPrinter& form, QWidget* parent, const PrintErrorHandler& onError) {
    std::vector<const print::GridPrinter*>& busy = formsInPreview();
    if (std::find(busy.begin(), busy.end(), &form) != busy.end()) return QDialog::Rejected;
    busy.push_back(&form);
    const auto done = qScopeGuard([&busy, &form] { std::erase(busy, &form); });

    QPrintPreviewDialog dialog(&form.printer(), parent);
    setHelpContext(dialog, HelpContext::Print);
    QObject::connect(
        &dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [&form, &onError, &dialog, parent](QPrinter* target) {
            // The preview records pages to show; otherwise they go to the printer, where a
            // form stopped halfway would come out of it all the same, so printing runs to the
            // end.
            const bool onScreen = target->paintEngine() != nullptr &&
                                  target->paintEngine()->type() == QPaintEngine::Picture;
            std::unique_ptr<QProgressDialog> progress;
            bool cancelled = false;
            const auto report = [&](int painted, int pageCount) {
                if (pageCount <= kQuietPages) return true;
                if (!progress) {
                    progress = std::make_unique<QProgressDialog>(
                        dialog.isVisible() ? static_cast<QWidget*>(&dialog) : parent);
                    progress->setWindowTitle(QGuiApplication::applicationDisplayName());
                    progress->setWindowModality(Qt::ApplicationModal);
                    progress->setAutoClose(false);
                    progress->setAutoReset(false);
                    progress->setMinimumDuration(0);
                    if (onScreen)
                        progress->setCancelButtonText(QStringLiteral("Отмена"));
                    else
                        progress->setCancelButton(nullptr);
                    progress->setRange(0, pageCount);
                    progress->show();
                }
                progress->setLabelText((onScreen ? QStringLiteral("Подготовка страниц… %1 из %2")
                                                 : QStringLiteral("Печать страниц… %1 из %2"))
                                           .arg(painted)
                                           .arg(pageCount));
                progress->setValue(painted);
                // The windows go on repainting, and Cancel gets its click.
                QCoreApplication::processEvents();
                cancelled = onScreen && progress->wasCanceled();
                return !cancelled;
            };
            // An exception must not cross the dialog's event loop.
            try {
                form.print(*target, report);
            } catch (const std::exception& error) {
                progress.reset();
                const QString message = errorText(error);
                if (onError)
                    onError(message);
                else
                    QMessageBox::critical(&dialog, QGuiApplication::applicationDisplayName(),
                                          message);
            }
            // The pages painted so far would pass for the whole list: the preview closes.
            // Painting starts while the dialog is being shown, before its loop runs, so the
            // close waits for the loop.
            if (cancelled)
                QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        });
    // A page should be legible at a glance: the preview takes most of the screen.
    if (const QScreen* screen =
            parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog.resize(area.width() * 3 / 4, area.height() * 9 / 10);
    }
    return dialog.exec();
}

}  // namespace ui
