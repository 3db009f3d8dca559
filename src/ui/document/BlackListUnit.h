#pragma once

#include <QDialog>

#include "ui_BlackListUnit.h"

namespace ui {

/// The review of the numbers offered for the blacklist: the user may edit the lines, then
/// OK adds them as they stand and Cancel adds nothing.
class TBlackListForm : public QDialog, public Ui::TBlackListForm {
    Q_OBJECT
public:
    explicit TBlackListForm(QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace ui
