/*
 * Shows message boxes under the application's name and chooses the words for an exception.
 * showError picks a parent window and goes through showMessage, which runs the box's own event
 * loop and returns only when the box is closed.
 */
#include "ErrorDisplay.h"

#include <new>

#include <QAbstractButton>
#include <QApplication>

#include "base/Error.h"

namespace ui {

QString applicationTitle() { return QCoreApplication::applicationName(); }

QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton,
                                        const QList<ButtonText>& buttonTexts) {
    QMessageBox box(icon, applicationTitle(), text, buttons, parent);
    // The messages carry file names and the user's own text, which the box would otherwise
    // render as rich text as soon as it saw something like a tag.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    if (buttons.testFlag(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
    for (const ButtonText& named : buttonTexts) {
        // button() gives null for a button the box was not given, so a text for such a button is
        // skipped.
        if (QAbstractButton* button = box.button(named.button)) button->setText(named.text);
    }
    // The result -1 is answered as Cancel, even for a box without that button, before
    // clickedButton is consulted.
    if (box.exec() == -1) return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

QString errorText(const std::exception& error) {
    // The dynamic type decides, so a base::Error keeps its own message even when it arrives as a
    // plain std::exception.
    if (dynamic_cast<const base::Error*>(&error) != nullptr) return QString::fromUtf8(error.what());
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return QStringLiteral("Не хватило памяти: действие не выполнено.");
    }
    return QStringLiteral("Внутренняя ошибка программы: действие не выполнено.");
}

void showError(const QString& message) {
    QWidget* parent = QApplication::activeModalWidget();
    // An active modal dialog is preferred; if there is no active window either, the box has no
    // parent.
    if (parent == nullptr) parent = QApplication::activeWindow();
    showMessage(parent, QMessageBox::Critical, message);
}

}  // namespace ui
