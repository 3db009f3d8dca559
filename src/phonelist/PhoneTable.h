#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Appointment.h"
#include "Attempt.h"
#include "Fields.h"

namespace phonelist {

/// Told about changes of the rows, so a view can follow them. Silenced by disableControls().
/// A row is announced before it is inserted or removed, while the table still has the rows as
/// they were, and again once it has been, so a view can move from one layout to the other.
class TableObserver {
public:
    virtual ~TableObserver() = default;
    virtual void rowsReset() {}
    virtual void rowAboutToBeInserted(int /*row*/) {}
    virtual void rowInserted(int /*row*/) {}
    virtual void rowChanged(int /*row*/) {}
    virtual void rowAboutToBeRemoved(int /*row*/) {}
    virtual void rowRemoved(int /*row*/) {}
};

/// Rows gathered value by value for PhoneTable::load, in the table's own compact form, so
/// that a reader never builds a Row per row and the table takes them without a copy.
class RowBuffer {
public:
    /// The attempt of a slot of the row being gathered, given before the row's last value, in
    /// slot order and each slot at most once; the slot's code must be among the row's values.
    /// An attempt the list cannot keep (see phonelist::fits), or one on a slot without a code,
    /// is refused with an Error.
    void addAttempt(int slot, const AttemptView& attempt);
    /// The next value of the row being gathered; a new row starts after the fifteenth. A value
    /// that does not fit its field is refused with an error, as PhoneTable::setValue does.
    void addEmpty();
    void addText(std::string_view text);
    void addInteger(std::int32_t number);

    /// Complete rows gathered so far.
    int rowCount() const { return static_cast<int>(m_rows.size()); }

    /// The appointment of a number of the rows; a later one for the same number replaces it.
    /// One the list cannot keep (see phonelist::fits) is refused with an Error.
    void addAppointment(std::string_view number, const Appointment& appointment);

private:
    friend class PhoneTable;
    void endValue();

    Appointments m_appointments;

    std::deque<std::string> m_rows;
    std::string m_row;       // the row being gathered
    std::string m_attempts;  // its attempts, packed, until its values are complete
    int m_lastAttemptSlot = 0;
    unsigned m_attemptSlots = 0;  // a bit for each slot with an attempt, slot 1 lowest
    unsigned m_codedSlots = 0;    // the same for each slot with a code
    int m_field = 0;
};

/// The in-memory table of a phone list: fifteen fixed fields, a cursor and a pending-row
/// state in the manner of a client dataset. Beside its values each row keeps the attempt of
/// every slot that has a code: when the code was set and by whom. Insert and append add the pending
/// row to the table at once (so a view shows it); post keeps it, cancel removes it again. A value
/// that does not fit its field is refused with an Error, whose message is for the user; a call out
/// of turn (no such row or field, a closed table, no row being edited) is a fault of the caller and
/// throws std::logic_error.
class PhoneTable {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    /// Empties the table and opens it; fires after-open.
    void create();
    /// Closes and empties the table. A pending row is dropped.
    void close();
    /// Replaces the rows with these and opens the table; fires after-open.
    void load(const std::vector<Row>& rows);
    /// Takes over the complete rows of the buffer (a row left half gathered is a
    /// std::logic_error) and opens the table; fires after-open.
    void load(RowBuffer&& rows);
    /// Replaces the rows with a copy of another table's, attempts included, and opens the
    /// table; fires after-open. A row pending there is copied as it stands.
    void copyRowsFrom(const PhoneTable& other);

    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    /// A copy of all rows in table order.
    std::vector<Row> rows() const;
    /// A copy of one row; std::out_of_range when there is no such row.
    Row row(int index) const;
    /// The same, into a row whose texts keep their storage: for walking a whole list.
    void readRow(int index, Row& into) const;
    /// The same with the row's attempts.
    void readRow(int index, Row& into, RowAttempts& attempts) const;
    /// The row's values and attempts where the table keeps them, without a copy; the texts
    /// last until the table changes.
    void viewRow(int index, RowView& values, RowAttemptViews& attempts) const;
    /// One value of a row without copying the rest of it.
    Value valueAt(int row, int field) const;
    /// The attempt of a slot (1..5) of a row; nothing when the slot has none.
    std::optional<Attempt> attempt(int row, int slot) const;

    /// Cursor; eof() is true past the last row (and on an empty table).
    void first();
    void next();
    bool eof() const;
    int recNo() const { return m_cursor; }
    /// Moves the cursor; a pending row is posted first.
    void moveTo(int row);

    /// Inserts an empty pending row before the current one (at 0 on an empty table).
    void insert();
    /// Adds an empty pending row at the end.
    void append();
    /// Starts editing the current row.
    void edit();
    /// Keeps the pending or edited row; fires after-post.
    void post();
    /// Drops a pending inserted row, or undoes the edits of the current row.
    void cancel();

    /// Values of the current row; std::logic_error when there is none.
    Value value(int field) const;
    std::string text(int field) const;
    /// An empty value reads as 0.
    std::int32_t integer(int field) const;

    /// Sets a field of the current row, which must be in edit or insert state (else
    /// std::logic_error). A text longer than its field or a value of the wrong type is
    /// refused with an Error for the user. A code that changes is an attempt: the slot is
    /// stamped anew by the attempt stamper, if there is one; a code cleared takes the slot's
    /// attempt with it.
    void setValue(int field, Value value);
    void setValue(std::string_view fieldName, Value value);

    /// The appointments of the list's numbers. A table filled from rows alone has none;
    /// load(RowBuffer) and copyRowsFrom bring them with the rows.
    const Appointments& appointments() const { return m_appointments; }
    /// The appointment of a number; null when it has none.
    const Appointment* appointment(std::string_view number) const;
    /// Gives the number an appointment (fitted as phonelist::fitted does), or with none takes
    /// it away; the rows that hold the number are told as changed. An appointment is kept
    /// for a number the list holds; a file keeps none for another.
    void setAppointment(std::string_view number, std::optional<Appointment> appointment);

    /// Gives the time and the interviewer of a code being set (fitted as phonelist::fitted
    /// does); without one, a code set leaves its slot's attempt as it was.
    void setAttemptStamper(std::function<Attempt()> stamper) { m_stamper = std::move(stamper); }

    void addObserver(TableObserver* observer);
    void removeObserver(TableObserver* observer);
    /// Nested; while disabled, observers hear nothing and get one reset on the last enable.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    void setAfterOpen(std::function<void()> handler) { m_afterOpen = std::move(handler); }
    void setAfterPost(std::function<void()> handler) { m_afterPost = std::move(handler); }

    /// Checks a value against a field's type and width; throws Error when it does not fit.
    static void checkValue(int field, const Value& value);

private:
    void requireOpen() const;
    void requireCurrent() const;
    void open();
    template <typename F>
    void notify(F&& f);

    const std::string& packedRow(int index) const;

    // Each row is kept packed into the bytes of one string (see PhoneTable.cpp): a Row of
    // fifteen variants takes 600 bytes even when empty, a packed row of empty values fits in
    // the string itself. A deque, because generation inserts every row at the front.
    std::deque<std::string> m_rows;
    int m_cursor = 0;
    State m_state = State::Inactive;
    std::string m_saved;  // the row as it was before edit()
    std::vector<TableObserver*> m_observers;
    int m_disabled = 0;
    bool m_missedChange = false;
    std::function<void()> m_afterOpen;
    std::function<void()> m_afterPost;
    std::function<Attempt()> m_stamper;
    Appointments m_appointments;
};

/// Keeps a table's observers from hearing of each change for as long as it lives, however the
/// scope is left: one reset follows the whole run of changes instead.
class ControlsDisabled {
public:
    explicit ControlsDisabled(PhoneTable& table) : m_table(table) { m_table.disableControls(); }
    ~ControlsDisabled() { m_table.enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    PhoneTable& m_table;
};

}  // namespace phonelist
