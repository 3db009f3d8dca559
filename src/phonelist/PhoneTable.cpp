#include "PhoneTable.h"

#include <algorithm>

#include "Error.h"

namespace phonelist {

namespace {

std::string fieldName(int field) {
    return std::string(kFields[static_cast<std::size_t>(field)].name);
}

void requireField(int field) {
    if (field < 0 || field >= kFieldCount) {
        throw Error("Нет поля с номером " + std::to_string(field));
    }
}

}  // namespace

template <typename F>
void PhoneTable::notify(F&& f) {
    if (m_disabled > 0) {
        m_missedChange = true;
        return;
    }
    for (TableObserver* observer : m_observers) f(*observer);
}

void PhoneTable::open() {
    m_cursor = 0;
    m_state = State::Browse;
    notify([](TableObserver& o) { o.rowsReset(); });
    if (m_afterOpen) m_afterOpen();
}

void PhoneTable::create() {
    m_rows.clear();
    open();
}

void PhoneTable::load(std::vector<Row> rows) {
    for (const Row& row : rows) {
        for (int field = 0; field < kFieldCount; ++field) {
            checkValue(field, row[static_cast<std::size_t>(field)]);
        }
    }
    m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    open();
}

void PhoneTable::close() {
    m_rows.clear();
    m_cursor = 0;
    m_state = State::Inactive;
    notify([](TableObserver& o) { o.rowsReset(); });
}

void PhoneTable::requireOpen() const {
    if (!isOpen()) throw Error("Список телефонов закрыт");
}

void PhoneTable::requireCurrent() const {
    requireOpen();
    if (eof()) throw Error("Нет текущей строки списка");
}

void PhoneTable::first() {
    requireOpen();
    if (m_state != State::Browse) post();
    m_cursor = 0;
}

void PhoneTable::next() {
    requireOpen();
    if (m_state != State::Browse) post();
    if (m_cursor < rowCount()) ++m_cursor;
}

bool PhoneTable::eof() const { return m_cursor >= rowCount(); }

void PhoneTable::moveTo(int row) {
    requireOpen();
    if (row < 0 || row > rowCount()) throw Error("Нет строки с номером " + std::to_string(row));
    if (m_state != State::Browse && row != m_cursor) post();
    m_cursor = std::min(row, rowCount());
}

void PhoneTable::insert() {
    requireOpen();
    if (m_state != State::Browse) post();
    m_cursor = std::min(m_cursor, rowCount());
    m_rows.insert(m_rows.begin() + m_cursor, Row{});
    m_state = State::Insert;
    const int row = m_cursor;
    notify([row](TableObserver& o) { o.rowInserted(row); });
}

void PhoneTable::append() {
    requireOpen();
    if (m_state != State::Browse) post();
    m_cursor = rowCount();
    insert();
}

void PhoneTable::edit() {
    requireCurrent();
    if (m_state != State::Browse) return;
    m_saved = m_rows[static_cast<std::size_t>(m_cursor)];
    m_state = State::Edit;
}

void PhoneTable::post() {
    requireOpen();
    if (m_state == State::Browse) return;
    m_state = State::Browse;
    if (m_afterPost) m_afterPost();
}

void PhoneTable::cancel() {
    requireOpen();
    if (m_state == State::Insert) {
        m_rows.erase(m_rows.begin() + m_cursor);
        m_state = State::Browse;
        const int row = m_cursor;
        notify([row](TableObserver& o) { o.rowRemoved(row); });
    } else if (m_state == State::Edit) {
        m_rows[static_cast<std::size_t>(m_cursor)] = m_saved;
        m_state = State::Browse;
        const int row = m_cursor;
        notify([row](TableObserver& o) { o.rowChanged(row); });
    }
}

const Value& PhoneTable::value(int field) const {
    requireCurrent();
    requireField(field);
    return m_rows[static_cast<std::size_t>(m_cursor)][static_cast<std::size_t>(field)];
}

std::string PhoneTable::text(int field) const {
    const Value& v = value(field);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
    return {};
}

std::int32_t PhoneTable::integer(int field) const {
    const Value& v = value(field);
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return 0;
}

void PhoneTable::checkValue(int field, const Value& value) {
    requireField(field);
    if (isEmpty(value)) return;
    const FieldDef& def = kFields[static_cast<std::size_t>(field)];
    if (def.type == FieldType::Integer) {
        if (!std::holds_alternative<std::int32_t>(value)) {
            throw Error("Поле " + fieldName(field) + " принимает только целые числа");
        }
        return;
    }
    const auto* s = std::get_if<std::string>(&value);
    if (s == nullptr) throw Error("Поле " + fieldName(field) + " принимает только текст");
    // A text has at least as many bytes as characters, so only a long one needs counting.
    if (static_cast<int>(s->size()) > def.width && characterCount(*s) > def.width) {
        throw Error("Текст «" + *s + "» длиннее поля " + fieldName(field) + " (" +
                    std::to_string(def.width) + " символов)");
    }
}

void PhoneTable::setValue(int field, Value value) {
    requireCurrent();
    if (m_state != State::Edit && m_state != State::Insert) {
        throw Error("Строка списка не редактируется");
    }
    checkValue(field, value);
    m_rows[static_cast<std::size_t>(m_cursor)][static_cast<std::size_t>(field)] = std::move(value);
    const int row = m_cursor;
    notify([row](TableObserver& o) { o.rowChanged(row); });
}

void PhoneTable::setValue(std::string_view fieldName, Value value) {
    const int field = fieldIndex(fieldName);
    if (field < 0) throw Error("Нет поля " + std::string(fieldName));
    setValue(field, std::move(value));
}

void PhoneTable::addObserver(TableObserver* observer) { m_observers.push_back(observer); }

void PhoneTable::removeObserver(TableObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

void PhoneTable::disableControls() { ++m_disabled; }

void PhoneTable::enableControls() {
    if (m_disabled == 0) return;
    if (--m_disabled == 0 && m_missedChange) {
        m_missedChange = false;
        notify([](TableObserver& o) { o.rowsReset(); });
    }
}

}  // namespace phonelist
