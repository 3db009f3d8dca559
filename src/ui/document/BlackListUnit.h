#pragma once

#include <QDialog>

#include "ui_BlackListUnit.h"

namespace ui {

/// The review of the numbers offered for the blacklist: the user may edit the lines, then
/// OK adds them and Cancel adds nothing. Tab moves the focus on, as in every other box.
class TBlackListForm : public QDialog, public Ui::TBlackListForm {
    Q_OBJECT
public:
    explicit TBlackListForm(QWidget* owner = nullptr);

    /// The lines as the user left them, each without the spaces and tabs at its ends and
    /// with a tab inside it made a space, and without the lines that held nothing else; every
    /// line ended by a line feed. A tab or a stray space would make a line that matches no
    /// number.
    QString confirmedText() const;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace ui
