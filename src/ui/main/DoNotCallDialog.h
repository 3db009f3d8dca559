#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace ui {

class NeverCallNumbers;

/// "Не звонить": the do-not-call list to look through and edit. The numbers are shown in the
/// list's order and found by any part of them (spaces and dashes aside); numbers are added in
/// any usual spelling and removed by selection. Nothing changes until OK, and then only what
/// the user changed is given back, so that what another copy of the program added meanwhile
/// stays.
class DoNotCallDialog : public QDialog {
    Q_OBJECT
public:
    DoNotCallDialog(QWidget* parent, std::vector<std::string> numbers);
    ~DoNotCallDialog() override;

    /// The numbers added, in their written form, in the order they were added.
    std::vector<std::string> added() const;
    /// The numbers of the list given that were removed.
    std::vector<std::string> removed() const;

    /// Shows the numbers that hold this text, spaces and dashes aside; all for an empty one.
    void setFilter(const QString& text);
    /// Adds the number typed into numberEdit; false, with the reason shown, when it is no
    /// number or the list holds it.
    bool addTypedNumber();
    /// Removes the selected numbers.
    void removeSelected();

    void accept() override;

    QLineEdit* filterEdit;
    QListView* numbersView;
    QLabel* countLabel;
    QLineEdit* numberEdit;
    QPushButton* addButton;
    QPushButton* removeButton;
    QLabel* messageLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount();
    void updateButtons();

    NeverCallNumbers* m_numbers;
};

}  // namespace ui
