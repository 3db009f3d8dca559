/*
 * Gives dialogs of fixed layout their font, border and place on the screen.
 */
#include "DialogFrame.h"

#include <QDialog>
#include <QFont>
#include <QScreen>

namespace ui {

namespace {

constexpr int kFormFontPixels = 11;

}  // namespace

QFont formFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(kFormFontPixels);
    return font;
}

void fixDialogBorder(QDialog* dialog) {
    dialog->setFont(formFont());
    dialog->setFixedSize(dialog->size());
    dialog->setSizeGripEnabled(false);
    // setWindowFlags replaces the whole set of flags and hides a window that is already visible,
    // so this belongs before the dialog is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void centreOnScreen(QDialog* dialog) {
    const QScreen* screen = dialog->screen();
    if (screen == nullptr) return;
    // The frame includes the title bar, and move() places the frame's corner, so the window is
    // centred with its decorations.
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    dialog->move(frame.topLeft());
}

}  // namespace ui
