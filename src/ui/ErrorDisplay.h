#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace ui {

/// The application title: the title of every message box the program shows.
QString applicationTitle();

/// A message box with the application title whose text is shown as it is written: a file
/// name such as "<b>list.tel" is never taken for markup. Returns the button chosen.
QMessageBox::StandardButton showMessage(
    QWidget* parent, QMessageBox::Icon icon, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok);

/// The standard error display: an error box over the active window with the title and the
/// message. Returns when the user has closed it.
void showError(const QString& message);

}  // namespace ui
