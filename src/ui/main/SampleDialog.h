#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

#include "sample/PlanFile.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace phonelist {
class DoNotCallList;
}

namespace ui {

/// "Опрос → Выборка опроса…": the survey's sample plan in the folder of its lists, for the
/// supervisor. A plan is made from the area's exchanges, the size, the replicates and a seed
/// (a fresh one when left empty) and drawn at once around the blacklist and the do-not-call
/// list; its replicates are then released one at a time. Each change is written to the plan
/// file at once, under its lock; once a replicate is out the plan can no longer be changed.
class SampleDialog : public QDialog {
    Q_OBJECT
public:
    /// folder is the survey's (file-system bytes); blacklistText and doNotCall are what the
    /// draw leaves out, and must outlast the dialog.
    SampleDialog(QWidget* parent, std::string folder, std::string_view blacklistText,
                 const phonelist::DoNotCallList& doNotCall);

    /// Reads the plan file of the folder afresh and shows it.
    void showFolder(std::string folder);
    /// Draws the plan typed in and writes it; false, with the user told why, when it could not.
    bool drawPlan();
    /// Releases the next replicate after the user agrees; false when it was not released.
    bool releaseNext();

    QLineEdit* folderEdit;
    QPushButton* folderButton;
    QPlainTextEdit* exchangesEdit;
    QSpinBox* sizeBox;
    QSpinBox* replicatesBox;
    QLineEdit* seedEdit;
    QLabel* stateLabel;
    QPushButton* drawButton;
    QPushButton* releaseButton;
    QPushButton* closeButton;

private:
    void chooseFolder();
    void showPlan();

    std::string m_folder;
    std::string_view m_blacklistText;
    const phonelist::DoNotCallList& m_doNotCall;
    std::optional<sample::PlanFile> m_file;
    /// Why the folder's plan file could not be read; empty when it was, or there is none.
    QString m_readError;
};

/// What a plan file says of its sample, for people: its size and strata, the frame, the
/// replicates released and the numbers handed out and left.
QString sampleStateText(const sample::PlanFile& file);

}  // namespace ui
