#pragma once

#include <cstdint>
#include <functional>

#include <QDialog>

#include "ui_MasterUnit.h"

namespace ui {

/// The new-document dialog: which exchange, how many numbers.
class TMasterForm : public QDialog, public Ui::TMasterForm {
    Q_OBJECT
public:
    /// A reason, for the user, why a count cannot be generated; empty when it can.
    using CountCheck = std::function<QString(std::int32_t station, std::int32_t count)>;

    explicit TMasterForm(QWidget* owner = nullptr);

    /// Asked on OK; a refused count is told to the user and the dialog stays open.
    void setCountCheck(CountCheck check) { m_countCheck = std::move(check); }

    std::int32_t station() const;
    std::int32_t count() const;

    /// OK is enabled exactly when both texts read as non-zero integers; otherwise the label
    /// beside it and its tool tip say what is missing.
    void ComboBox1Change();

    /// Why OK is disabled, for the user; empty while it is enabled.
    QString okRefusal() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BitBtn1Click();

    CountCheck m_countCheck;
};

}  // namespace ui
