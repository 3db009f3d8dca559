#include "MasterUnit.h"

#include <QMessageBox>

#include "ui/common/DialogFrame.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/IntegerText.h"

namespace ui {

TMasterForm::TMasterForm(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    fixDialogBorder(this);
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TMasterForm::ComboBox1Change);
    connect(ComboBox1, &QComboBox::textActivated, this, &TMasterForm::ComboBox1Change);
    connect(Edit1, &QLineEdit::textChanged, this, &TMasterForm::ComboBox1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TMasterForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

std::int32_t TMasterForm::station() const { return integerOrZero(ComboBox1->currentText()); }

std::int32_t TMasterForm::count() const { return integerOrZero(Edit1->text()); }

void TMasterForm::ComboBox1Change() { BitBtn1->setEnabled(station() != 0 && count() != 0); }

void TMasterForm::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    ComboBox1Change();
    QDialog::showEvent(event);
}

void TMasterForm::BitBtn1Click() {
    if (!BitBtn1->isEnabled()) return;
    if (m_countCheck) {
        const QString refusal = m_countCheck(station(), count());
        if (!refusal.isEmpty()) {
            QMessageBox::warning(this, applicationTitle(), refusal);
            Edit1->setFocus();
            Edit1->selectAll();
            return;
        }
    }
    accept();
}

}  // namespace ui
