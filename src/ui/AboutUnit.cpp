/*
 * Builds the dialog from its generated form; each show event runs centreOnScreen before QDialog
 * handles the event.
 */
#include "AboutUnit.h"

#include "DialogFrame.h"

namespace ui {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    fixDialogBorder(this);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    QDialog::showEvent(event);
}

}  // namespace ui
