#pragma once

#include <QDialog>

#include "ui_AboutUnit.h"

namespace ui {

/// The About box: the product, its version and what it is for.
class TAboutBox : public QDialog, public Ui::TAboutBox {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace ui
