#pragma once

#include <QDialog>

#include "SurveyCommands.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

/// Asks what the export writes: the active list or every list of a folder, as CSV or as an
/// Excel workbook.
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
    QRadioButton* csvFormat;
    QRadioButton* xlsxFormat;
    QPushButton* okButton;

private:
    void chooseFolder();
    void updateOk();
};

}  // namespace ui
