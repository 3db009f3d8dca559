#pragma once

#include <utility>
#include <vector>

#include <QDialog>
#include <QString>

#include "report/Export.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

/// What the export writes, and where.
struct ExportChoice {
    /// Every list of folder, or else the active list.
    bool wholeFolder = false;
    QString folder;
    report::ExportFormat format = report::kExportFormats[0];
};

/// Asks what the export writes: the active list or every list of a folder, and in which of
/// the formats (report::kExportFormats, the first chosen).
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    /// hasActiveList offers the active list (and chooses it); folder is where the folder
    /// choice starts.
    ExportDialog(QWidget* parent, bool hasActiveList, const QString& folder);

    ExportChoice choice() const;

    QRadioButton* activeList;
    QRadioButton* wholeFolder;
    QLineEdit* folderEdit;
    QPushButton* folderButton;
    QPushButton* okButton;

    /// The choice of a format.
    QRadioButton* formatButton(report::ExportFormat format) const;

private:
    void chooseFolder();
    void updateOk();

    std::vector<std::pair<report::ExportFormat, QRadioButton*>> m_formats;
};

}  // namespace ui
