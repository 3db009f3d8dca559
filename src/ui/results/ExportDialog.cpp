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
    activeList->setEnabled(hasActiveList);
    (hasActiveList ? activeList : wholeFolder)->setChecked(true);

    auto* format = new QGroupBox(QStringLiteral("Формат"), this);
    csvFormat = new QRadioButton(QStringLiteral("&CSV (текст с разделителем «;»)"), format);
    xlsxFormat = new QRadioButton(QStringLiteral("&Excel (.xlsx)"), format);
    csvFormat->setChecked(true);
    auto* formatLayout = new QVBoxLayout(format);
    formatLayout->addWidget(csvFormat);
    formatLayout->addWidget(xlsxFormat);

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
    updateOk();
    // Laid out in the font the fixed border keeps, so nothing is cut off.
    setFont(formFont());
    adjustSize();
    fixDialogBorder(this);
}

ExportChoice ExportDialog::choice() const {
    ExportChoice result;
    result.wholeFolder = wholeFolder->isChecked();
    result.folder = QDir::fromNativeSeparators(folderEdit->text().trimmed());
    result.format = xlsxFormat->isChecked() ? ExportFormat::Xlsx : ExportFormat::Csv;
    return result;
}

void ExportDialog::chooseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Папка со списками"), QDir::fromNativeSeparators(folderEdit->text()));
    if (chosen.isEmpty()) return;
    folderEdit->setText(QDir::toNativeSeparators(chosen));
    wholeFolder->setChecked(true);
}

void ExportDialog::updateOk() {
    folderEdit->setEnabled(wholeFolder->isChecked());
    okButton->setEnabled(!wholeFolder->isChecked() || !folderEdit->text().trimmed().isEmpty());
}

}  // namespace ui
