/*
 * Builds a modal list of a folder's files and hands back the path of the picked one. The
 * constructor fills the list, makes the first row current and wires the buttons; each row carries
 * its full path apart from the text shown. The caller runs exec(), tells the outcome by its result
 * code and then asks chosenPath(), which reads the current row.
 */
#include "FolderListsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "io/Paths.h"
#include "ui/common/HelpContext.h"
#include "ui/common/NativePath.h"

namespace ui {

namespace {

// The item data slot that holds a row's real path; the row's text is only its readable form and is
// not used to open the file.
constexpr int kPathRole = Qt::UserRole;

// Avoids a doubled separator: "/" and "a.tel" give "/a.tel", "/lists" and "a.tel" give
// "/lists/a.tel".
QString inFolder(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

}  // namespace

FolderListsDialog::FolderListsDialog(QWidget* parent, const QString& folder,
                                     const QStringList& names)
    : QDialog(parent), m_folder(folder) {
    setObjectName(QStringLiteral("OpenListDialog"));
    setHelpContext(*this, HelpContext::Files);
    setWindowTitle(QStringLiteral("Открыть список"));

    QString shownFolder = displayPath(folder);
    // "/disk/" is shown as "/disk", while the root folder keeps its only character.
    if (shownFolder.size() > 1 && shownFolder.endsWith(u'/')) shownFolder.chop(1);
    // A "&" in the folder's name is shown, not taken as an access key.
    auto* heading = new QLabel(
        QStringLiteral("&Списки папки «%1»:").arg(shownFolder.replace(u'&', QStringLiteral("&&"))),
        this);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    listsView = new QListWidget(this);
    listsView->setObjectName(QStringLiteral("ListsView"));
    heading->setBuddy(listsView);
    for (const QString& name : names) {
        // Passing the view as parent appends the item and gives the view its ownership, so rows
        // keep the order of names.
        auto* item = new QListWidgetItem(displayPath(name), listsView);
        item->setData(kPathRole, inFolder(folder, name));
        item->setToolTip(displayPath(inFolder(folder, name)));
    }
    if (listsView->count() > 0) listsView->setCurrentRow(0);
    const QString mark = QString::fromUtf8(io::kGuessedNameMark.data(),
                                           static_cast<qsizetype>(io::kGuessedNameMark.size()));
    auto* note = new QLabel(
        names.isEmpty()
            ? QStringLiteral("В этой папке нет списков.")
            : QStringLiteral("«%1» перед именем: оно записано не в UTF-8 и прочитано в кодировке "
                             "CP1251 старых компьютеров, так что буквы могут быть угаданы "
                             "неверно. Файл открывается под своим настоящим именем.")
                  .arg(mark),
        this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    openButton = buttons->addButton(QStringLiteral("&Открыть"), QDialogButtonBox::AcceptRole);
    otherFileButton =
        buttons->addButton(QStringLiteral("Другой &файл…"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    openButton->setDefault(true);
    // The first row became current before currentItemChanged is connected below, so the starting
    // state is set by hand; with no lists Open stays disabled.
    openButton->setEnabled(listsView->currentItem() != nullptr);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(listsView, 1);
    layout->addWidget(note);
    layout->addWidget(buttons);

    connect(listsView, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { openButton->setEnabled(current != nullptr); });
    connect(listsView, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An ActionRole button triggers neither accepted nor rejected, so it ends the dialog itself,
    // with a code that differs from both (1 and 0).
    connect(otherFileButton, &QPushButton::clicked, this, [this] { done(kOtherFile); });
    resize(460, 420);
}

// Without a current row, as in an empty folder, the path is empty, which FileCommands::open takes
// as nothing to open.
QString FolderListsDialog::chosenPath() const {
    const QListWidgetItem* item = listsView->currentItem();
    return item != nullptr ? item->data(kPathRole).toString() : QString();
}

}  // namespace ui
