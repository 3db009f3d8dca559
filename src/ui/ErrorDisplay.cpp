/*
 * Shows blocking error boxes titled with the application's name.
 */
#include "ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

QString applicationTitle() { return QCoreApplication::applicationName(); }

void showError(const QString& message) {
    QWidget* parent = QApplication::activeModalWidget();
    // Without an open modal dialog, the active window, possibly null, becomes the parent.
    if (parent == nullptr) parent = QApplication::activeWindow();
    QMessageBox::critical(parent, applicationTitle(), message);
}

}  // namespace ui
