#pragma once

#include <exception>

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

namespace ui {

/// The application title: the title of every message box the program shows.
QString applicationTitle();

/// The words a standard button of a message box shows in place of Qt's own, with the access
/// key marked by "&".
struct ButtonText {
    QMessageBox::StandardButton button;
    QString text;
};

/// A message box with the application title whose text is shown as it is written: a file
/// name such as "<b>list.tel" is never taken for markup. Returns the button chosen; Escape
/// and the title bar's close button choose Cancel where the box has it.
QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::Ok,
                                        const QList<ButtonText>& buttonTexts = {});

/// What the user reads of an error: the message of an error meant for the user (a
/// base::Error); a lack of memory, or any other exception (a fault of the program, or the
/// standard library's own, whose message is for the developers), told in a plain sentence of
/// its own.
QString errorText(const std::exception& error);

/// The standard error display: an error box over the active window with the title and the
/// message. Returns when the user has closed it.
void showError(const QString& message);

}  // namespace ui
