#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

/// The file formats of the export.
enum class ExportFormat { Csv, Xlsx };

/// What the export writes, and where.
struct ExportChoice {
    /// Every list of folder, or else the active list.
    bool wholeFolder = false;
    QString folder;
    ExportFormat format = ExportFormat::Csv;
};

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
