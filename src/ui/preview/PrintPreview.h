#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace print {
class GridPrinter;
}

namespace ui {

/// Called with the message of an error met while painting inside the preview.
using PrintErrorHandler = std::function<void(const QString& message)>;

/// Opens a modal print preview of the form from which the user prints, sets up the page or
/// the printer, or closes. It paints on the form's own printer, so the page setup chosen
/// stays for the next preview. A long form shows the pages' progress while they are painted,
/// and the windows go on repainting; cancelling it closes the preview (or abandons the print
/// job started from it). Errors met while painting go to onError (default: a critical
/// message box over the preview). Returns the dialog's result; a form already being
/// previewed is not previewed again, and gives QDialog::Rejected.
int showPrintPreview(print::GridPrinter& form, QWidget* parent = nullptr,
                     const PrintErrorHandler& onError = {});

}  // namespace ui
