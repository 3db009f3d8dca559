#include "PhoneTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "Error.h"
#include "base/Utf8.h"

namespace phonelist {

namespace {

std::string fieldName(int field) {
    return std::string(kFields[static_cast<std::size_t>(field)].name);
}

// The checks below guard the table's contract with its callers: a caller that breaks it has a
// fault of its own, which no user can mend, so they throw std::logic_error rather than Error.
void requireField(int field) {
    if (field < 0 || field >= kFieldCount) {
        throw std::out_of_range("PhoneTable: no field " + std::to_string(field));
    }
}

void checkText(int field, std::string_view text) {
    const FieldDef& def = kFields[static_cast<std::size_t>(field)];
    if (def.type != FieldType::Text) {
        throw Error("Поле " + fieldName(field) + " принимает только целые числа");
    }
    // A text has at least as many bytes as characters, so only a long one needs counting.
    const auto width = static_cast<std::size_t>(def.width);
    if (text.size() > width && base::characterCount(text) > width) {
        throw Error("Текст «" + std::string(text) + "» длиннее поля " + fieldName(field) + " (" +
                    std::to_string(def.width) + " символов)");
    }
}

void checkInteger(int field) {
    if (kFields[static_cast<std::size_t>(field)].type != FieldType::Integer) {
        throw Error("Поле " + fieldName(field) + " принимает только текст");
    }
}

// A packed row is its fifteen values one after another, each a tag byte and what the tag
// needs: nothing for an empty value, the four bytes of an integer, or a text's byte length
// (seven bits a byte, lowest first, the high bit set on all but the last) and its bytes. So
// an empty row is fifteen bytes, small enough to be held inside its std::string, and a row
// of five numbers about sixty. It stays inside this file: nothing else sees the packing.
enum Tag : char { kEmptyTag = 0, kIntegerTag = 1, kTextTag = 2 };

const std::string& emptyPackedRow() {
    static const std::string empty(kFieldCount, kEmptyTag);
    return empty;
}

void packEmpty(std::string& out) { out.push_back(kEmptyTag); }

void packInteger(std::string& out, std::int32_t number) {
    char bytes[1 + sizeof number] = {kIntegerTag};
    std::memcpy(bytes + 1, &number, sizeof number);
    out.append(bytes, sizeof bytes);
}

void packSize(std::string& out, std::size_t size) {
    while (size >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (size & 0x7F)));
        size >>= 7;
    }
    out.push_back(static_cast<char>(size));
}

const char* unpackSize(const char* p, std::size_t& size) {
    size = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        size |= std::size_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) return p;
    }
}

void packText(std::string& out, std::string_view text) {
    out.push_back(kTextTag);
    packSize(out, text.size());
    out.append(text);
}

void pack(std::string& out, const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        packText(out, *text);
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
        packInteger(out, *number);
    } else {
        packEmpty(out);
    }
}

/// Reads the value at p, calling onEmpty(), onInteger(n) or onText(view); returns the byte
/// after it. The packing is only ever written by this file, so it is not checked again.
template <typename OnEmpty, typename OnInteger, typename OnText>
const char* unpack(const char* p, OnEmpty onEmpty, OnInteger onInteger, OnText onText) {
    switch (*p++) {
        case kIntegerTag: {
            std::int32_t number;
            std::memcpy(&number, p, sizeof number);
            onInteger(number);
            return p + sizeof number;
        }
        case kTextTag: {
            std::size_t size = 0;
            p = unpackSize(p, size);
            onText(std::string_view(p, size));
            return p + size;
        }
        default:
            onEmpty();
            return p;
    }
}

const char* skipValue(const char* p) {
    return unpack(
        p, [] {}, [](std::int32_t) {}, [](std::string_view) {});
}

/// The first byte of a field's value in a packed row.
const char* locate(const std::string& packed, int field) {
    const char* p = packed.data();
    for (int f = 0; f < field; ++f) p = skipValue(p);
    return p;
}

/// Stores the value at p into slot, reusing the storage of a text already there.
const char* unpackInto(const char* p, Value& slot) {
    return unpack(
        p, [&slot] { slot = std::monostate{}; }, [&slot](std::int32_t number) { slot = number; },
        [&slot](std::string_view text) {
            if (auto* existing = std::get_if<std::string>(&slot)) {
                existing->assign(text);
            } else {
                slot.emplace<std::string>(text);
            }
        });
}

Value unpackValue(const char* p) {
    Value value;
    unpackInto(p, value);
    return value;
}

// After its fifteen values a packed row holds the attempts of its slots, in slot order: the
// slot's number, the eight bytes of the time, the two of the offset, and the interviewer's
// name as a text is held (its length, then its bytes). A row without attempts ends with its
// values, so an empty row stays fifteen bytes.
void packAttempt(std::string& out, int slot, const AttemptView& attempt) {
    char bytes[1 + sizeof attempt.utcMilliseconds + sizeof attempt.offsetMinutes];
    bytes[0] = static_cast<char>(slot);
    std::memcpy(bytes + 1, &attempt.utcMilliseconds, sizeof attempt.utcMilliseconds);
    std::memcpy(bytes + 1 + sizeof attempt.utcMilliseconds, &attempt.offsetMinutes,
                sizeof attempt.offsetMinutes);
    out.append(bytes, sizeof bytes);
    packSize(out, attempt.interviewer.size());
    out.append(attempt.interviewer);
}

/// Sees the attempt at p where it is; returns the byte after it.
const char* viewAttempt(const char* p, AttemptView& view) {
    ++p;  // the slot
    std::memcpy(&view.utcMilliseconds, p, sizeof view.utcMilliseconds);
    p += sizeof view.utcMilliseconds;
    std::memcpy(&view.offsetMinutes, p, sizeof view.offsetMinutes);
    p += sizeof view.offsetMinutes;
    std::size_t size = 0;
    p = unpackSize(p, size);
    view.interviewer = std::string_view(p, size);
    return p + size;
}

/// Reads the attempt at p into into (reusing its name's storage), or only skips it when into
/// is null; returns the byte after it.
const char* unpackAttempt(const char* p, Attempt* into) {
    AttemptView view;
    p = viewAttempt(p, view);
    if (into != nullptr) {
        into->utcMilliseconds = view.utcMilliseconds;
        into->offsetMinutes = view.offsetMinutes;
        into->interviewer.assign(view.interviewer);
    }
    return p;
}

int slotAt(const char* p) { return static_cast<unsigned char>(*p); }

/// Sets or, with none, removes the attempt of a slot in a packed row.
void putAttempt(std::string& packed, int slot, const Attempt* attempt) {
    const char* const data = packed.data();
    const char* const end = data + packed.size();
    const char* p = locate(packed, kFieldCount);
    while (p < end && slotAt(p) < slot) p = unpackAttempt(p, nullptr);
    const auto from = static_cast<std::size_t>(p - data);
    std::size_t to = from;
    if (p < end && slotAt(p) == slot)
        to = static_cast<std::size_t>(unpackAttempt(p, nullptr) - data);
    std::string replacement;
    if (attempt != nullptr) packAttempt(replacement, slot, *attempt);
    packed.replace(from, to - from, replacement);
}

bool isMarkField(int field) { return field >= markField(1) && field <= markField(kSlotCount); }

std::string slotName(int slot) { return "Mark" + std::to_string(slot); }

}  // namespace

void RowBuffer::addAttempt(int slot, const AttemptView& attempt) {
    if (slot < 1 || slot > kSlotCount) {
        throw std::out_of_range("RowBuffer: no slot " + std::to_string(slot));
    }
    if (slot <= m_lastAttemptSlot) {
        throw Error("Попытка поля " + slotName(slot) + " дана дважды или не по порядку");
    }
    if (!fits(attempt)) {
        throw Error("Время или интервьюер попытки поля " + slotName(slot) +
                    " не могут быть сохранены");
    }
    packAttempt(m_attempts, slot, attempt);
    m_lastAttemptSlot = slot;
    m_attemptSlots |= 1u << (slot - 1);
}

void RowBuffer::addAppointment(std::string_view number, const Appointment& appointment) {
    if (!fits(appointment)) {
        throw Error("Время или интервьюер звонка, назначенного номеру " + std::string(number) +
                    ", не могут быть сохранены");
    }
    m_appointments.insert_or_assign(std::string(number), appointment);
}

void RowBuffer::endValue() {
    if (++m_field < kFieldCount) return;
    if (const unsigned uncoded = m_attemptSlots & ~m_codedSlots; uncoded != 0) {
        throw Error("У попытки поля " + slotName(std::countr_zero(uncoded) + 1) + " нет кода");
    }
    m_codedSlots = 0;
    if (!m_attempts.empty()) {
        m_row += m_attempts;
        m_attempts.clear();
        m_lastAttemptSlot = 0;
        m_attemptSlots = 0;
    }
    // Copied rather than moved so that each row holds exactly its bytes, and the gathering
    // string keeps its room for the next row.
    m_rows.push_back(m_row);
    m_row.clear();
    m_field = 0;
}

void RowBuffer::addEmpty() {
    packEmpty(m_row);
    endValue();
}

void RowBuffer::addText(std::string_view text) {
    checkText(m_field, text);
    packText(m_row, text);
    endValue();
}

void RowBuffer::addInteger(std::int32_t number) {
    checkInteger(m_field);
    packInteger(m_row, number);
    if (isMarkField(m_field)) m_codedSlots |= 1u << (m_field - markField(1));
    endValue();
}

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
    m_appointments.clear();
    open();
}

void PhoneTable::load(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        for (int field = 0; field < kFieldCount; ++field) {
            checkValue(field, row[static_cast<std::size_t>(field)]);
        }
    }
    std::deque<std::string> packed;
    std::string buffer;
    for (const Row& row : rows) {
        buffer.clear();
        for (const Value& value : row) pack(buffer, value);
        packed.push_back(buffer);
    }
    m_rows = std::move(packed);
    m_appointments.clear();
    open();
}

void PhoneTable::load(RowBuffer&& rows) {
    if (rows.m_field != 0) throw std::logic_error("PhoneTable::load: the last row is incomplete");
    m_rows = std::move(rows.m_rows);
    rows.m_rows.clear();
    m_appointments = std::move(rows.m_appointments);
    rows.m_appointments.clear();
    open();
}

void PhoneTable::copyRowsFrom(const PhoneTable& other) {
    if (&other != this) {
        m_rows = other.m_rows;
        m_appointments = other.m_appointments;
    }
    open();
}

const std::string& PhoneTable::packedRow(int index) const {
    if (index < 0 || index >= rowCount()) {
        throw std::out_of_range("PhoneTable: no row " + std::to_string(index));
    }
    return m_rows[static_cast<std::size_t>(index)];
}

std::vector<Row> PhoneTable::rows() const {
    std::vector<Row> all(m_rows.size());
    for (std::size_t r = 0; r < all.size(); ++r) readRow(static_cast<int>(r), all[r]);
    return all;
}

Row PhoneTable::row(int index) const {
    Row row;
    readRow(index, row);
    return row;
}

void PhoneTable::readRow(int index, Row& into) const {
    const char* p = packedRow(index).data();
    for (Value& slot : into) p = unpackInto(p, slot);
}

void PhoneTable::readRow(int index, Row& into, RowAttempts& attempts) const {
    const std::string& packed = packedRow(index);
    const char* p = packed.data();
    for (Value& slot : into) p = unpackInto(p, slot);
    const char* const end = packed.data() + packed.size();
    int slot = 1;
    while (p < end) {
        const int next = slotAt(p);
        for (; slot < next; ++slot) attempts[static_cast<std::size_t>(slot - 1)].reset();
        std::optional<Attempt>& attempt = attempts[static_cast<std::size_t>(next - 1)];
        if (!attempt) attempt.emplace();
        p = unpackAttempt(p, &*attempt);
        slot = next + 1;
    }
    for (; slot <= kSlotCount; ++slot) attempts[static_cast<std::size_t>(slot - 1)].reset();
}

void PhoneTable::viewRow(int index, RowView& values, RowAttemptViews& attempts) const {
    const std::string& packed = packedRow(index);
    const char* p = packed.data();
    for (ValueView& value : values) {
        p = unpack(
            p, [&value] { value = std::monostate{}; },
            [&value](std::int32_t number) { value = number; },
            [&value](std::string_view text) { value = text; });
    }
    attempts.fill(std::nullopt);
    const char* const end = packed.data() + packed.size();
    while (p < end) p = viewAttempt(p, attempts[static_cast<std::size_t>(slotAt(p) - 1)].emplace());
}

Value PhoneTable::valueAt(int row, int field) const {
    requireField(field);
    return unpackValue(locate(packedRow(row), field));
}

std::optional<Attempt> PhoneTable::attempt(int row, int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        throw std::out_of_range("PhoneTable: no slot " + std::to_string(slot));
    }
    const std::string& packed = packedRow(row);
    const char* const end = packed.data() + packed.size();
    for (const char* p = locate(packed, kFieldCount); p < end; p = unpackAttempt(p, nullptr)) {
        if (slotAt(p) == slot) {
            Attempt attempt;
            unpackAttempt(p, &attempt);
            return attempt;
        }
    }
    return std::nullopt;
}

void PhoneTable::close() {
    m_rows.clear();
    m_appointments.clear();
    m_cursor = 0;
    m_state = State::Inactive;
    notify([](TableObserver& o) { o.rowsReset(); });
}

void PhoneTable::requireOpen() const {
    if (!isOpen()) throw std::logic_error("PhoneTable: the table is closed");
}

void PhoneTable::requireCurrent() const {
    requireOpen();
    if (eof()) throw std::logic_error("PhoneTable: no current row");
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
    if (row < 0 || row > rowCount()) {
        throw std::out_of_range("PhoneTable::moveTo: no row " + std::to_string(row));
    }
    if (m_state != State::Browse && row != m_cursor) post();
    m_cursor = std::min(row, rowCount());
}

void PhoneTable::insert() {
    requireOpen();
    if (m_state != State::Browse) post();
    m_cursor = std::min(m_cursor, rowCount());
    const int row = m_cursor;
    notify([row](TableObserver& o) { o.rowAboutToBeInserted(row); });
    m_rows.insert(m_rows.begin() + row, emptyPackedRow());
    m_state = State::Insert;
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
        // No longer pending while it is announced: an observer moved off the row by its
        // going must not take it for a pending row to drop once more.
        const int row = m_cursor;
        m_state = State::Browse;
        notify([row](TableObserver& o) { o.rowAboutToBeRemoved(row); });
        m_rows.erase(m_rows.begin() + row);
        notify([row](TableObserver& o) { o.rowRemoved(row); });
    } else if (m_state == State::Edit) {
        m_rows[static_cast<std::size_t>(m_cursor)] = m_saved;
        m_state = State::Browse;
        const int row = m_cursor;
        notify([row](TableObserver& o) { o.rowChanged(row); });
    }
}

Value PhoneTable::value(int field) const {
    requireCurrent();
    return valueAt(m_cursor, field);
}

std::string PhoneTable::text(int field) const {
    requireCurrent();
    requireField(field);
    std::string text;
    unpack(
        locate(m_rows[static_cast<std::size_t>(m_cursor)], field), [] {},
        [&text](std::int32_t number) { text = std::to_string(number); },
        [&text](std::string_view bytes) { text = bytes; });
    return text;
}

std::int32_t PhoneTable::integer(int field) const {
    requireCurrent();
    requireField(field);
    std::int32_t value = 0;
    unpack(
        locate(m_rows[static_cast<std::size_t>(m_cursor)], field), [] {},
        [&value](std::int32_t number) { value = number; }, [](std::string_view) {});
    return value;
}

void PhoneTable::checkValue(int field, const Value& value) {
    requireField(field);
    if (const auto* text = std::get_if<std::string>(&value)) {
        checkText(field, *text);
    } else if (std::holds_alternative<std::int32_t>(value)) {
        checkInteger(field);
    }
}

void PhoneTable::setValue(int field, Value value) {
    requireCurrent();
    if (m_state != State::Edit && m_state != State::Insert) {
        throw std::logic_error("PhoneTable::setValue: the current row is not being edited");
    }
    checkValue(field, value);
    std::string& packed = m_rows[static_cast<std::size_t>(m_cursor)];
    const char* const begin = locate(packed, field);
    // The attempt is settled before anything changes, so that a stamper that throws leaves
    // the row as it was.
    const bool clearsCode = isMarkField(field) && isEmpty(value);
    std::optional<Attempt> stamp;
    if (isMarkField(field) && !clearsCode && m_stamper && unpackValue(begin) != value) {
        stamp = fitted(m_stamper());
    }
    const std::size_t offset = static_cast<std::size_t>(begin - packed.data());
    const std::size_t oldSize = static_cast<std::size_t>(skipValue(begin) - begin);
    std::string replacement;
    pack(replacement, value);
    packed.replace(offset, oldSize, replacement);
    if (clearsCode || stamp) {
        putAttempt(packed, field - markField(1) + 1, stamp ? &*stamp : nullptr);
    }
    const int row = m_cursor;
    notify([row](TableObserver& o) { o.rowChanged(row); });
}

void PhoneTable::setValue(std::string_view fieldName, Value value) {
    const int field = fieldIndex(fieldName);
    if (field < 0) throw std::out_of_range("PhoneTable: no field " + std::string(fieldName));
    setValue(field, std::move(value));
}

const Appointment* PhoneTable::appointment(std::string_view number) const {
    const auto found = m_appointments.find(number);
    return found == m_appointments.end() ? nullptr : &found->second;
}

void PhoneTable::setAppointment(std::string_view number, std::optional<Appointment> appointment) {
    if (appointment) {
        m_appointments.insert_or_assign(std::string(number), fitted(std::move(*appointment)));
    } else {
        const auto found = m_appointments.find(number);
        if (found == m_appointments.end()) return;
        m_appointments.erase(found);
    }
    for (int row = 0; row < rowCount(); ++row) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const Value tel = valueAt(row, telField(slot));
            const auto* text = std::get_if<std::string>(&tel);
            if (text == nullptr || *text != number) continue;
            notify([row](TableObserver& o) { o.rowChanged(row); });
            break;
        }
    }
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
