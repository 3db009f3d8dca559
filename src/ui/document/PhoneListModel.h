#pragma once

#include <functional>

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include "phonelist/PhoneTable.h"

namespace ui {

/// The grid's view of a phone list table: one column per grid column, one row per table
/// row. The table announces a row before and after it inserts or removes it, which is the
/// begin/end pair of the model.
class PhoneListModel : public QAbstractTableModel, private phonelist::TableObserver {
    Q_OBJECT
public:
    explicit PhoneListModel(phonelist::PhoneTable& table, QObject* parent = nullptr);
    ~PhoneListModel() override;

    phonelist::PhoneTable& table() { return m_table; }
    /// Index of the table field shown in a column.
    static int fieldOfColumn(int column);
    static bool isNumberColumn(int column);
    static bool isCodeColumn(int column);
    static bool isNoteColumn(int column);

    /// The row added at the end and not yet posted, or -1.
    int pendingRow() const;
    /// Drops the pending row again; nothing happens when there is none.
    void dropPendingRow();
    /// Starts a pending row at the end unless one exists; returns its index.
    int appendPendingRow();

    /// Marks the slots that hold these numbers (as the list writes them): their cells take a
    /// colour of their own and the reason as tool tip and description. A number marked again
    /// takes the later reason; the marks stay while the model lives.
    void markNumbers(const QHash<QString, QString>& reasons);
    /// Why the number is marked, or nothing.
    QString markOf(const QString& number) const { return m_marks.value(number); }

    /// The appointment a slot's cells show (the number's, while no attempt of the slot has
    /// kept it); null when none.
    const phonelist::Appointment* openAppointment(int row, int slot) const;
    /// Tells the views that the number's cells show another appointment.
    void appointmentChanged();

    /// Asked before a code typed into a cell is set: true to set it now; false when the
    /// asker has taken the edit over (it sets the code later itself, or not at all).
    using CodeCheck = std::function<bool(const QModelIndex& index, const QString& text)>;
    void setCodeCheck(CodeCheck check) { m_codeCheck = std::move(check); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// A text for a code column must be empty or a 32-bit integer; notes fit their field.
    /// The row is posted at once; a pending row only once the value is not empty.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rowsReset() override;
    void rowAboutToBeInserted(int row) override;
    void rowInserted(int row) override;
    void rowChanged(int row) override;
    void rowAboutToBeRemoved(int row) override;
    void rowRemoved(int row) override;

    void rowPosted(int row);

    phonelist::PhoneTable& m_table;
    // The rows the views were last told of: while the table's controls are disabled, it
    // changes without a word until the reset at the end.
    int m_rowCount = 0;
    QHash<QString, QString> m_marks;
    CodeCheck m_codeCheck;
};

}  // namespace ui
