/*
 * Builds a dialog that asks two independent questions, what to export and in which format, and
 * turns the state of its widgets into an ExportChoice. Changes to the folder radio button and the
 * folder field run updateOk, which holds OK back while a folder is wanted but none is named.
 * Nothing is stored between events: choice() reads the widgets at the moment it is called.
 */
#include "ExportDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/common/DialogFrame.h"
#include "ui/common/HelpContext.h"

namespace ui {

namespace {
constexpr int kFolderEditWidth = 280;
}  // namespace

ExportDialog::ExportDialog(QWidget* parent, bool hasActiveList, const QString& folder)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ExportDialog"));
    setHelpContext(*this, HelpContext::Survey);
    setWindowTitle(QStringLiteral("Экспорт"));

    auto* what = new QGroupBox(QStringLiteral("Что выгрузить"), this);
    activeList = new QRadioButton(QStringLiteral("&Активный список"), what);
    wholeFolder = new QRadioButton(QStringLiteral("&Все списки папки:"), what);
    folderEdit = new QLineEdit(QDir::toNativeSeparators(folder), what);
    folderButton = new QPushButton(QStringLiteral("&Папка…"), what);
    // Wide enough for a folder path of a usual depth.
    folderEdit->setMinimumWidth(kFolderEditWidth);
    auto* whatLayout = new QGridLayout(what);
    whatLayout->addWidget(activeList, 0, 0, 1, 2);
    whatLayout->addWidget(wholeFolder, 1, 0, 1, 2);
    whatLayout->addWidget(folderEdit, 2, 0);
    whatLayout->addWidget(folderButton, 2, 1);
    // With no active list this button is greyed and the folder is chosen instead, so the checked
    // button is an enabled one.
    activeList->setEnabled(hasActiveList);
    (hasActiveList ? activeList : wholeFolder)->setChecked(true);

    // Radio buttons exclude each other among siblings, so the two group boxes keep the format
    // choice apart from the choice of what to export.
    auto* format = new QGroupBox(QStringLiteral("Формат"), this);
    auto* formatLayout = new QVBoxLayout(format);
    for (report::ExportFormat each : report::kExportFormats) {
        const std::string_view text = report::formatInfo(each).choice;
        // The ampersand makes the first letter of the text the shortcut: a choice beginning with
        // "C" would answer to Alt+C.
        auto* button = new QRadioButton(
            QLatin1Char('&') + QString::fromUtf8(text.data(), text.size()), format);
        formatLayout->addWidget(button);
        m_formats.emplace_back(each, button);
    }
    m_formats.front().second->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(what);
    layout->addWidget(format);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(folderButton, &QPushButton::clicked, this, &ExportDialog::chooseFolder);
    connect(wholeFolder, &QRadioButton::toggled, this, &ExportDialog::updateOk);
    connect(folderEdit, &QLineEdit::textChanged, this, &ExportDialog::updateOk);
    // The initial setChecked ran before the signals were connected, so the first state of the
    // folder field and of OK is set by hand.
    updateOk();
    // Laid out in the font the fixed border keeps, so nothing is cut off.
    setFont(formFont());
    // The size is computed after the font is set and before the border is fixed; in another order
    // the dialog would keep a size measured for the wrong font.
    adjustSize();
    fixDialogBorder(this);
}

// The folder is filled in even when the active list is chosen, so wholeFolder decides whether it
// counts. Surrounding spaces are dropped and separators become "/".
ExportChoice ExportDialog::choice() const {
    ExportChoice result;
    result.wholeFolder = wholeFolder->isChecked();
    result.folder = QDir::fromNativeSeparators(folderEdit->text().trimmed());
    for (const auto& [format, button] : m_formats) {
        if (button->isChecked()) result.format = format;
    }
    return result;
}

QRadioButton* ExportDialog::formatButton(report::ExportFormat format) const {
    for (const auto& [each, button] : m_formats) {
        if (each == format) return button;
    }
    return nullptr;
}

// A cancelled chooser returns an empty path and changes nothing. Picking a folder also selects the
// folder option, as the button can be pressed while the active list is chosen.
void ExportDialog::chooseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Папка со списками"), QDir::fromNativeSeparators(folderEdit->text()));
    if (chosen.isEmpty()) return;
    folderEdit->setText(QDir::toNativeSeparators(chosen));
    wholeFolder->setChecked(true);
}

// The active list needs no folder, so OK is then enabled whatever the field holds; for a whole
// folder, a field of blanks counts as empty.
void ExportDialog::updateOk() {
    folderEdit->setEnabled(wholeFolder->isChecked());
    okButton->setEnabled(!wholeFolder->isChecked() || !folderEdit->text().trimmed().isEmpty());
}

}  // namespace ui
