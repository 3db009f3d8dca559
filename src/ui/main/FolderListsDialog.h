#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace ui {

/// The Open dialog of a folder whose lists the standard file dialog cannot show: their names,
/// or the folder's own, are not UTF-8 (CP1251, say, on a disk from an older machine), so the
/// standard dialog lists nothing for them and cannot even start in the folder. The lists are
/// read by their bytes and shown as io::displayPath shows names, "≈Иванов.tel"; a button leads
/// to the standard dialog for any other file.
class FolderListsDialog : public QDialog {
    Q_OBJECT
public:
    /// What exec() gives when the user asked for the standard dialog instead.
    static constexpr int kOtherFile = 2;

    /// folder and names (the folder's list files, in the order to show them) as the windows
    /// hold paths.
    FolderListsDialog(QWidget* parent, const QString& folder, const QStringList& names);

    /// The chosen list, as the windows hold paths; empty before one is chosen.
    QString chosenPath() const;

    QListWidget* listsView;
    QPushButton* openButton;
    QPushButton* otherFileButton;

private:
    QString m_folder;
};

}  // namespace ui
