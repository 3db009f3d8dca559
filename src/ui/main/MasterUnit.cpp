/*
 * Asks for two numbers, a station and a count, and lets OK through only when both are usable. Each
 * edit of either field runs ComboBox1Change, which reads both texts again and updates the button
 * and the reason shown beside it. A click on OK then puts the pair to the check set by the caller,
 * if there is one, and closes the dialog only when that gives no refusal.
 */
#include "MasterUnit.h"

#include <QCompleter>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include "ui/common/DialogFrame.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"
#include "ui/common/IntegerText.h"

namespace ui {

namespace {

// The numbers are typed as digits alone; a paste with anything else is refused whole.
QValidator* digitsOnly(QObject* owner) {
    // The pattern also matches an empty text, so a field can be cleared; owner deletes the
    // validator.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), owner);
}

}  // namespace

TMasterForm::TMasterForm(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    fixDialogBorder(this);
    setHelpContext(*this, HelpContext::NewList);
    // The exchange is what the interviewer typed: completing 44 to a remembered 441 would make
    // a list for another exchange without a word. The remembered ones stay in the drop-down.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setValidator(digitsOnly(ComboBox1));
    Edit1->setValidator(digitsOnly(Edit1));

    connect(ComboBox1, &QComboBox::editTextChanged, this, &TMasterForm::ComboBox1Change);
    connect(ComboBox1, &QComboBox::textActivated, this, &TMasterForm::ComboBox1Change);
    connect(Edit1, &QLineEdit::textChanged, this, &TMasterForm::ComboBox1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TMasterForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The connections report only later changes, so the starting state is worked out once here.
    ComboBox1Change();
}

std::int32_t TMasterForm::station() const { return integerOrZero(ComboBox1->currentText()); }

std::int32_t TMasterForm::count() const { return integerOrZero(Edit1->text()); }

// Gives only the first problem, station before count: with both fields empty it asks for the
// station, with 44 and 0 it calls the count wrong.
QString TMasterForm::okRefusal() const {
    if (ComboBox1->currentText().isEmpty()) return QStringLiteral("Введите № станции");
    if (station() == 0) return QStringLiteral("Неверный № станции");
    if (Edit1->text().isEmpty()) return QStringLiteral("Введите количество");
    if (count() == 0) return QStringLiteral("Неверное количество");
    return {};
}

void TMasterForm::ComboBox1Change() {
    const QString refusal = okRefusal();
    BitBtn1->setEnabled(station() != 0 && count() != 0);
    Label3->setText(refusal);
    BitBtn1->setToolTip(refusal);
    BitBtn1->setAccessibleDescription(refusal);
}

void TMasterForm::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    ComboBox1Change();
    QDialog::showEvent(event);
}

void TMasterForm::BitBtn1Click() {
    if (!BitBtn1->isEnabled()) return;
    // The check is optional, and calling an empty std::function would throw. OK is enabled here,
    // so neither number passed is zero.
    if (m_countCheck) {
        const QString refusal = m_countCheck(station(), count());
        if (!refusal.isEmpty()) {
            QMessageBox::warning(this, applicationTitle(), refusal);
            // The whole count is selected so that the next digit typed replaces it.
            Edit1->setFocus();
            Edit1->selectAll();
            return;
        }
    }
    accept();
}

}  // namespace ui
