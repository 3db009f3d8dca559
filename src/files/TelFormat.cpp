/*
 * Turns phone lists into the bytes of a tel file and back. Writing goes through serialize, which
 * lays out header, field descriptions, list block, rows, attempts, appointments and a closing
 * checksum. Reading goes through checkTel, whose Checker walks these parts in the same order, as
 * far as the file's version has them, and records in a TelLayout where they lie. Only then do
 * parseTel and parseTelList hand the bytes and that layout to detail::walkTel to pick out the
 * values. Writer and Checker must agree on limits and order, or a saved list could not be opened
 * again.
 */
#include "TelFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>

#include "TelWalk.h"
#include "base/Utf8.h"
#include "io/Crc32.h"
#include "io/Paths.h"
#include "phonelist/Clock.h"
#include "phonelist/Error.h"
#include "phonelist/NumberSlots.h"

namespace files {

namespace {

using detail::getU16;
using detail::getU32;
using detail::getU64;
using phonelist::Attempt;
using phonelist::FieldType;
using phonelist::kFieldCount;
using phonelist::kFields;
using phonelist::kSlotCount;
using phonelist::ListId;
using phonelist::markField;
using phonelist::Row;
using phonelist::RowAttempts;
using phonelist::telField;
using phonelist::Value;

constexpr std::size_t kChecksumSize = 4;
// Each value takes at least its marker byte.
constexpr std::size_t kMinRowSize = kFieldCount;
// The list block of version 2: id, has-parent, parent id, saved-at.
constexpr std::size_t kListBlockSize = 16 + 1 + 16 + 8;
// An attempt with an empty name.
constexpr std::size_t kMinAttemptSize = detail::kAttemptHeadSize;
// An appointment with an empty name.
constexpr std::size_t kMinAppointmentSize = detail::kAppointmentHeadSize;

QString shownFileName(const std::string& fileName) {
    return QString::fromStdString(io::displayPath(fileName));
}

QString fieldName(int field) {
    const std::string_view name = kFields[static_cast<std::size_t>(field)].name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Rows count from 0 in the code and from 1 in messages, so row 0 is shown as «в строке 1».
QString valuePlace(int row, int field) {
    return QStringLiteral("в строке %1, поле «%2»").arg(row + 1).arg(fieldName(field));
}

// The reasons a value cannot stand in a field. The writer and the Checker share them and their
// texts, so a value is refused in the same words when a list is saved and when it is opened.
enum class Misfit { None, TextInIntegerField, IntegerInTextField, NotUtf8, TooWide };

/// Whether this value can be stored in this field; cheap, as it runs for every value.
Misfit misfit(const phonelist::ValueView& value, int field) {
    const auto& def = kFields[static_cast<std::size_t>(field)];
    if (const auto* text = std::get_if<std::string_view>(&value)) {
        if (def.type != FieldType::Text) return Misfit::TextInIntegerField;
        // The width counts characters, not bytes: five Cyrillic letters take ten bytes and still
        // fit a width of 5. For malformed text kNotUtf8 comes back in place of a count, so it is
        // tested before the width.
        const std::size_t length = base::validCharacterCount(*text);
        if (length == base::kNotUtf8) return Misfit::NotUtf8;
        if (length > static_cast<std::size_t>(def.width)) return Misfit::TooWide;
    } else if (std::holds_alternative<std::int32_t>(value) && def.type != FieldType::Integer) {
        return Misfit::IntegerInTextField;
    }
    // An empty value fits a field of either type, and an integer in an integer field has no width
    // to check.
    return Misfit::None;
}

QString misfitText(Misfit misfit, int row, int field) {
    const QString place = valuePlace(row, field);
    switch (misfit) {
        case Misfit::TextInIntegerField:
            return QStringLiteral("%1 вместо числа записан текст").arg(place);
        case Misfit::IntegerInTextField:
            return QStringLiteral("%1 вместо текста записано число").arg(place);
        case Misfit::NotUtf8:
            return QStringLiteral("текст %1 не в кодировке UTF-8").arg(place);
        case Misfit::TooWide:
            return QStringLiteral("текст %1 длиннее %2 символов")
                .arg(place)
                .arg(kFields[static_cast<std::size_t>(field)].width);
        case Misfit::None:
            break;
    }
    // None has no text. The callers of serialize take an empty problem for success, so this
    // function must be asked only about a real misfit.
    return {};
}

// A text that fits its field always fits the u16 length in front of it, and so does a name.
static_assert([] {
    // With four bytes for the longest UTF-8 character, a width of 16383 still passes (65532
    // bytes), while 16384 (65536 bytes) would stop the build.
    for (const auto& def : kFields) {
        if (4 * def.width > 0xFFFF) return false;
    }
    return 4 * phonelist::kMaxInterviewerCharacters <= 0xFFFF;
}());

/// The file's bytes for rowCount rows, each given by rowAt(index, values, attempts) as views,
/// or the reason they cannot be written. The rows are read once, into a buffer sized for the
/// widest possible rows; the attempts, far fewer, gather on their own.
template <typename RowAt>
std::string serialize(std::size_t rowCount, RowAt rowAt, const TelListInfo& list,
                      const phonelist::Appointments& appointments, QString& problem) {
    // A nil id is a mistake of the calling code, not of the data, so it is thrown as a logic_error
    // instead of being told through problem. The Checker refuses nil ids, so a file written with
    // one could not be opened.
    if (list.id.isNil() || (list.parent && list.parent->isNil())) {
        throw std::logic_error("serializeTel: a list without an id");
    }
    // A clock gone wrong must not make a file that cannot be opened again.
    const std::int64_t savedAt =
        std::clamp<std::int64_t>(list.savedAt, 0, phonelist::kLatestUtcMilliseconds);
    // Uses the clamped savedAt, so each attempt filled in with it carries exactly the saved-at of
    // the list block. Its interviewer's name is empty.
    const phonelist::AttemptView unknown{savedAt, localOffsetMinutesAt(savedAt), {}};

    // Magic, version, field count, list block and row count; the loop adds a name length, the
    // name, a type code and a width for each field. The put functions below do not check for room,
    // so whatever is added to the header must be counted here too.
    std::size_t headerSize = kTelMagic.size() + 2 + 2 + kListBlockSize + 4;
    std::size_t maxRowSize = 0;
    // A text field of width 20 gets 3 + 4 * 20 = 83 bytes: the marker, the u16 length and the
    // longest possible text. An integer takes the marker and four bytes, 5 in all. An empty value
    // is its marker alone and fits in either.
    for (const auto& def : kFields) {
        headerSize += 1 + def.name.size() + 1 + 2;
        // A character takes at most four bytes of UTF-8.
        maxRowSize += def.type == FieldType::Text ? 3 + 4 * static_cast<std::size_t>(def.width) : 5;
    }
    // Left uninitialised: only the part that is written is ever touched.
    const auto buffer = std::make_unique_for_overwrite<char[]>(headerSize + rowCount * maxRowSize);
    // The one writing position for header and rows. Each put function moves it on, and its
    // distance from the start of buffer is the size written so far.
    char* p = buffer.get();
    auto putU8 = [&p](std::uint8_t v) { *p++ = static_cast<char>(v); };
    // Numbers are stored low byte first, whatever the byte order of the machine: 300 (0x012C)
    // becomes 2C 01.
    auto putU16 = [&p](std::uint16_t v) {
        *p++ = static_cast<char>(v & 0xFF);
        *p++ = static_cast<char>(v >> 8);
    };
    auto putU32 = [&p](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) *p++ = static_cast<char>((v >> shift) & 0xFF);
    };
    auto putBytes = [&p](const void* bytes, std::size_t size) {
        std::memcpy(p, bytes, size);
        p += size;
    };
    auto putText = [&](std::string_view text) { putBytes(text.data(), text.size()); };

    // The attempts stand after the last row in the file, with their count in front of them. They
    // gather here while the rows go to buffer, because the count is known only when the last row
    // is done.
    std::string attempts;
    std::uint32_t attemptCount = 0;
    // Appends one attempt: row (4 bytes), slot (1), time (8), offset (2) and name length (2), 17
    // bytes in all, and then the name. It checks nothing itself, so the caller must have put the
    // attempt through phonelist::fits; a name longer than a u16 can tell would make the rest of
    // the file unreadable.
    auto addAttempt = [&](std::uint32_t row, int slot, const phonelist::AttemptView& attempt) {
        char head[detail::kAttemptHeadSize];
        for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((row >> (8 * i)) & 0xFF);
        head[4] = static_cast<char>(slot);
        const auto time = static_cast<std::uint64_t>(attempt.utcMilliseconds);
        for (int i = 0; i < 8; ++i) head[5 + i] = static_cast<char>((time >> (8 * i)) & 0xFF);
        // A negative offset keeps its two's complement: -210 minutes is stored as 0xFF2E, bytes 2E
        // FF, and the Checker's cast to int16_t gives -210 back.
        const auto offset = static_cast<std::uint16_t>(attempt.offsetMinutes);
        head[13] = static_cast<char>(offset & 0xFF);
        head[14] = static_cast<char>(offset >> 8);
        const auto size = static_cast<std::uint16_t>(attempt.interviewer.size());
        head[15] = static_cast<char>(size & 0xFF);
        head[16] = static_cast<char>(size >> 8);
        attempts.append(head, sizeof head);
        attempts += attempt.interviewer;
        ++attemptCount;
    };

    // A number's appointment is written once, at the first slot that holds the number.
    std::string appointmentBytes;
    std::uint32_t appointmentCount = 0;
    std::vector<std::string_view> appointed;
    // Returns false only when the number's appointment cannot be written. A number that has none,
    // or whose appointment stands at an earlier slot already, counts as done. The caller goes
    // through rows and slots in ascending order, so the first slot met is the one where
    // checkAppointments expects the appointment.
    auto addAppointment = [&](std::uint32_t row, int slot, std::string_view number) {
        const auto found = appointments.find(number);
        if (found == appointments.end()) return true;
        if (std::find(appointed.begin(), appointed.end(), number) != appointed.end()) return true;
        const phonelist::Appointment& appointment = found->second;
        if (!phonelist::fits(appointment)) return false;
        // The view kept is of the key in appointments, which stays in place for the whole call,
        // and not of the row's text that was passed in.
        appointed.push_back(found->first);
        // Takes 26 bytes: row (4), slot (1), time (8), offset (2), madeAt (8), flags (1) and name
        // length (2). The first 15 are laid out as in an attempt.
        char head[detail::kAppointmentHeadSize];
        for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((row >> (8 * i)) & 0xFF);
        head[4] = static_cast<char>(slot);
        const auto time = static_cast<std::uint64_t>(appointment.utcMilliseconds);
        for (int i = 0; i < 8; ++i) head[5 + i] = static_cast<char>((time >> (8 * i)) & 0xFF);
        const auto offset = static_cast<std::uint16_t>(appointment.offsetMinutes);
        head[13] = static_cast<char>(offset & 0xFF);
        head[14] = static_cast<char>(offset >> 8);
        const auto made = static_cast<std::uint64_t>(appointment.madeAt);
        for (int i = 0; i < 8; ++i) head[15 + i] = static_cast<char>((made >> (8 * i)) & 0xFF);
        // The Checker refuses a flags byte with any other bit set, so a new flag must be made
        // known to checkAppointments before it is written here.
        head[23] = static_cast<char>(appointment.onlyMine ? detail::kOnlyMineFlag : 0);
        const auto size = static_cast<std::uint16_t>(appointment.interviewer.size());
        head[24] = static_cast<char>(size & 0xFF);
        head[25] = static_cast<char>(size >> 8);
        appointmentBytes.append(head, sizeof head);
        appointmentBytes += appointment.interviewer;
        ++appointmentCount;
        return true;
    };

    putText(kTelMagic);
    putU16(kTelVersion);
    putU16(kFieldCount);
    // checkFields compares this description with kFields and accepts no difference. Changing a
    // name, type, width or the order in kFields therefore makes lists saved before the change be
    // refused.
    for (const auto& def : kFields) {
        putU8(static_cast<std::uint8_t>(def.name.size()));
        putText(def.name);
        putU8(static_cast<std::uint8_t>(def.type == FieldType::Text ? TypeCode::Text
                                                                    : TypeCode::Integer));
        putU16(static_cast<std::uint16_t>(def.width));
    }
    putBytes(list.id.bytes.data(), list.id.bytes.size());
    // Without a parent the flag is 0 and a nil id still fills the parent's place, so the block has
    // the same size in both cases. readListBlock refuses a flag of 0 followed by anything but a
    // nil id.
    putU8(list.parent ? 1 : 0);
    const ListId parent = list.parent.value_or(ListId{});
    putBytes(parent.bytes.data(), parent.bytes.size());
    // The two halves, the low one first, make up the same eight bytes that readListBlock takes as
    // one u64.
    putU32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(savedAt) & 0xFFFFFFFFu));
    putU32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(savedAt) >> 32));
    putU32(static_cast<std::uint32_t>(rowCount));
    phonelist::RowView row;
    phonelist::RowAttemptViews rowAttempts;
    for (std::size_t r = 0; r < rowCount; ++r) {
        // row and rowAttempts are reused from one row to the next, so rowAt must set each value
        // and each attempt, the empty ones included. Otherwise leftovers of the row before would
        // be written again.
        rowAt(r, row, rowAttempts);
        for (int f = 0; f < kFieldCount; ++f) {
            const phonelist::ValueView& value = row[static_cast<std::size_t>(f)];
            if (const Misfit m = misfit(value, f); m != Misfit::None) {
                // A fault in the data is told through problem, and the empty string returned with
                // it is not a file. The callers look at problem and put their own opening words
                // before it, which is why the text starts in the middle of a sentence.
                problem = misfitText(m, static_cast<int>(r), f);
                return {};
            }
            if (const auto* text = std::get_if<std::string_view>(&value)) {
                putU8(static_cast<std::uint8_t>(ValueMarker::Text));
                putU16(static_cast<std::uint16_t>(text->size()));
                putText(*text);
            } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
                putU8(static_cast<std::uint8_t>(ValueMarker::Integer));
                putU32(static_cast<std::uint32_t>(*number));
            } else {
                putU8(static_cast<std::uint8_t>(ValueMarker::Empty));
            }
        }
        // Only a coded slot has an attempt; one whose time the table does not know gets the
        // time of this save.
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            // rowAttempts is not asked about a slot without a code, because checkAttempts refuses
            // an attempt whose slot has none.
            if (!std::holds_alternative<std::int32_t>(
                    row[static_cast<std::size_t>(markField(slot))])) {
                continue;
            }
            const auto& kept = rowAttempts[static_cast<std::size_t>(slot - 1)];
            const phonelist::AttemptView& attempt = kept ? *kept : unknown;
            if (!phonelist::fits(attempt)) {
                problem = QStringLiteral("время или имя интервьюера %1 не могут быть записаны")
                              .arg(valuePlace(static_cast<int>(r), markField(slot)));
                return {};
            }
            addAttempt(static_cast<std::uint32_t>(r), slot, attempt);
        }
        if (appointments.empty()) continue;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const auto* tel =
                std::get_if<std::string_view>(&row[static_cast<std::size_t>(telField(slot))]);
            // The Checker applies the same isNumberText test when it fills m_numbered, and refuses
            // an appointment at a slot that fails it. The two tests have to stay alike.
            if (tel == nullptr || !phonelist::isNumberText(*tel)) continue;
            if (!addAppointment(static_cast<std::uint32_t>(r), slot, *tel)) {
                problem = QStringLiteral(
                              "время или имя интервьюера звонка, назначенного %1, "
                              "не могут быть записаны")
                              .arg(valuePlace(static_cast<int>(r), telField(slot)));
                return {};
            }
        }
    }

    const auto rowsSize = static_cast<std::size_t>(p - buffer.get());
    std::string bytes;
    // The two fours are the counts of attempts and of appointments. Both counts are written even
    // when they are 0, since the Checker reads them before it looks for entries.
    bytes.reserve(rowsSize + 4 + attempts.size() + 4 + appointmentBytes.size() + kChecksumSize);
    bytes.append(buffer.get(), rowsSize);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((attemptCount >> shift) & 0xFF));
    }
    bytes += attempts;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((appointmentCount >> shift) & 0xFF));
    }
    bytes += appointmentBytes;
    // The checksum covers all that stands before it, the counts included, so nothing may be added
    // to bytes between this line and the loop that appends it. checkHeader computes it over the
    // same stretch.
    const std::uint32_t crc = io::crc32(bytes);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((crc >> shift) & 0xFF));
    }
    return bytes;
}

/// Checks a tel file front to back. Every read is checked against the end of the data
/// first, so no count or length from the file is used before it is known to fit.
class Checker {
public:
    // Keeps a view of the bytes and a reference to the name and copies neither, so both must
    // outlive the Checker. checkTel uses it as a temporary within one call.
    Checker(std::string_view bytes, const std::string& fileName)
        : m_bytes(bytes), m_fileName(fileName) {}

    /// Checks the whole file and says where its parts lie.
    TelLayout check(std::int64_t modifiedAt) {
        TelLayout layout;
        layout.info.version = checkHeader();
        checkFields();
        if (layout.info.version >= 2) {
            readListBlock(layout.info);
        } else {
            const std::int64_t time =
                std::clamp<std::int64_t>(modifiedAt, 0, phonelist::kLatestUtcMilliseconds);
            // A version 1 file has no list block and no attempts. Its id is derived from its
            // bytes, and the caller's time, clamped to the range that the other versions must keep
            // to, serves both as saved-at and as the time of version1Attempt.
            layout.info.id = version1ListId(m_bytes);
            layout.info.savedAt = time;
            layout.version1Attempt = {time, localOffsetMinutesAt(time), {}};
        }
        m_place = Place::Header;
        layout.rowCount = u32();
        // Dividing the bytes left avoids the overflow that multiplying a huge count could cause.
        // If 100 bytes are left and a row takes at least 20, a count of 5 passes and 6 is refused.
        // The test also keeps the reserves below in proportion to the size of the file.
        if (layout.rowCount > (m_end - m_pos) / kMinRowSize) {
            damaged(QStringLiteral("число строк %1 не помещается в файл").arg(layout.rowCount));
        }
        layout.rowsAt = m_pos;
        m_rowsAt = m_pos;
        // Which slots of each row hold a code, for the attempts that follow.
        if (layout.info.version >= 2) m_coded.reserve(layout.rowCount);
        if (layout.info.version >= 3) m_numbered.reserve(layout.rowCount);
        m_place = Place::RowData;
        for (m_row = 0; m_row < static_cast<int>(layout.rowCount); ++m_row) {
            std::uint8_t coded = 0;
            std::uint8_t numbered = 0;
            for (m_field = 0; m_field < kFieldCount; ++m_field) {
                // Bit slot - 1 of coded is set when the mark field of that slot holds an integer:
                // codes in slots 1 and 3 give binary 101, which is 5. readValue must stay on the
                // left of the &&, as it has to run for each field to move the reading position on.
                if (readValue() && m_field >= markField(1)) {
                    coded |= static_cast<std::uint8_t>(1u << (m_field - markField(1)));
                }
                // m_text was set by the readValue call just above and is empty unless the value is
                // a text. The masks rely on the tel fields being the first of a row: this test has
                // no lower bound, and forEachNumberText takes bit f for field f.
                if (m_field < telField(1) + kSlotCount && phonelist::isNumberText(m_text)) {
                    numbered |= static_cast<std::uint8_t>(1u << (m_field - telField(1)));
                }
            }
            if (layout.info.version >= 2) m_coded.push_back(coded);
            if (layout.info.version >= 3) m_numbered.push_back(numbered);
        }
        // Version 1 ends after its rows, version 2 adds the attempts, and version 3 adds the
        // appointments after them. Whichever part is the last must end exactly at m_end, so
        // surplus bytes are reported even though the checksum covers them.
        if (layout.info.version >= 2) {
            m_place = Place::AttemptCount;
            layout.attemptCount = u32();
            layout.attemptsAt = m_pos;
            checkAttempts(layout.attemptCount);
            if (layout.info.version >= 3) {
                m_place = Place::AppointmentCount;
                layout.appointmentCount = u32();
                layout.appointmentsAt = m_pos;
                checkAppointments(layout.appointmentCount);
                if (m_pos != m_end) {
                    damaged(QStringLiteral("после последнего назначенного звонка лишние данные"));
                }
            } else if (m_pos != m_end) {
                damaged(QStringLiteral("после последней попытки лишние данные"));
            }
            checkEveryCodeHasItsAttempt(layout);
        } else if (m_pos != m_end) {
            damaged(QStringLiteral("после последней строки лишние данные"));
        }
        return layout;
    }

private:
    // The part being read, used by place() to word a message. It does not steer the checks, but it
    // has to be set before the first read of a part, or a file cut short there would be reported
    // as ending somewhere else.
    enum class Place {
        Header,
        Fields,
        List,
        RowData,
        AttemptCount,
        Attempt,
        AppointmentCount,
        Appointment
    };

    [[noreturn]] void fail(const QString& message) const { throw FileError(message.toStdString()); }
    QString shownName() const { return shownFileName(m_fileName); }
    // Like fail and notPhoneList it throws and does not return, so the code after a call may rely
    // on the condition just tested. This verdict is for a list whose content breaks a rule;
    // notPhoneList is for a file whose fields are not those of kFields.
    [[noreturn]] void damaged(const QString& reason) const {
        fail(QStringLiteral("Файл «%1» повреждён: %2.").arg(shownName(), reason));
    }
    [[noreturn]] void notPhoneList(const QString& reason) const {
        fail(QStringLiteral("Файл «%1» не является списком телефонов: %2.")
                 .arg(shownName(), reason));
    }

    QString place() const {
        switch (m_place) {
            case Place::Header:
                return QStringLiteral("в заголовке");
            case Place::Fields:
                return QStringLiteral("в описании полей");
            case Place::List:
                return QStringLiteral("в описании списка");
            case Place::AttemptCount:
                return QStringLiteral("в числе попыток");
            case Place::Attempt:
                return QStringLiteral("в попытке %1").arg(m_attempt + 1);
            case Place::AppointmentCount:
                return QStringLiteral("в числе назначенных звонков");
            case Place::Appointment:
                return QStringLiteral("в назначенном звонке %1").arg(m_attempt + 1);
            case Place::RowData:
                break;
        }
        return valuePlace(m_row, m_field);
    }

    // Each step forward is checked first, so m_pos stays at or below m_end and the unsigned
    // subtraction cannot wrap round. With 7 bytes left, a need of 8 ends the check here.
    void need(std::size_t size) const {
        if (m_end - m_pos < size) damaged(QStringLiteral("данные обрываются ") + place());
    }
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }
    std::uint16_t u16() {
        need(2);
        m_pos += 2;
        return getU16(m_bytes.data() + m_pos - 2);
    }
    std::uint32_t u32() {
        need(4);
        m_pos += 4;
        return getU32(m_bytes.data() + m_pos - 4);
    }
    std::uint64_t u64() {
        need(8);
        m_pos += 8;
        return getU64(m_bytes.data() + m_pos - 8);
    }
    std::string_view take(std::size_t size) {
        need(size);
        m_pos += size;
        return m_bytes.substr(m_pos - size, size);
    }

    // Magic and version stay where they are in every version, so that a newer file is
    // recognised as such whatever else changed. The checksum is verified before anything
    // else is interpreted, so a damaged list is called damaged, not foreign.
    std::uint16_t checkHeader() {
        if (m_bytes.empty()) fail(QStringLiteral("Файл «%1» пуст.").arg(shownName()));
        // A file shorter than the magic is compared as far as it goes. If that much matches, it is
        // taken for a list cut short, and the need below reports it as damaged; if not, it is
        // called no phone list at all.
        const std::size_t magicPart = std::min(m_bytes.size(), kTelMagic.size());
        if (m_bytes.substr(0, magicPart) != kTelMagic.substr(0, magicPart)) {
            fail(QStringLiteral("Файл «%1» не является списком телефонов.").arg(shownName()));
        }
        // For now the data runs to the last byte of the file. The end moves back over the checksum
        // only after the version has been accepted, because a newer format might not end in the
        // same four bytes. That is also why the version is judged before the checksum.
        m_end = m_bytes.size();
        m_pos = magicPart;
        need(kTelMagic.size() - magicPart);
        const std::uint16_t version = u16();
        if (version > kTelVersion) {
            fail(QStringLiteral("Файл «%1» записан более новой версией программы (версия формата "
                                "%2) и не может быть открыт.")
                     .arg(shownName())
                     .arg(version));
        }
        if (version == 0) damaged(QStringLiteral("неизвестная версия формата 0"));
        // Four bytes must follow the version. This keeps the new m_end at or after m_pos, which
        // need relies on from here on.
        need(kChecksumSize);
        m_end = m_bytes.size() - kChecksumSize;
        const std::string_view body = m_bytes.substr(0, m_end);
        if (getU32(m_bytes.data() + m_end) != io::crc32(body)) {
            damaged(QStringLiteral("контрольная сумма не совпадает"));
        }
        return version;
    }

    // Compares the file's field descriptions with kFields, position by position: the count first,
    // then each name, type and width. A difference makes the file foreign and not damaged, because
    // the checksum has already shown that the bytes are as they were written.
    void checkFields() {
        m_place = Place::Fields;
        const std::uint16_t count = u16();
        if (count != kFieldCount) {
            notPhoneList(QStringLiteral("число полей %1 вместо %2").arg(count).arg(kFieldCount));
        }
        for (int f = 0; f < kFieldCount; ++f) {
            const auto& def = kFields[static_cast<std::size_t>(f)];
            const std::string_view name = take(u8());
            const std::uint8_t type = u8();
            const std::uint16_t width = u16();
            if (name != def.name) {
                notPhoneList(
                    QStringLiteral("поле %1 называется не «%2»").arg(f + 1).arg(fieldName(f)));
            }
            const TypeCode expected =
                def.type == FieldType::Text ? TypeCode::Text : TypeCode::Integer;
            if (type != static_cast<std::uint8_t>(expected)) {
                notPhoneList(QStringLiteral("у поля «%1» другой тип").arg(fieldName(f)));
            }
            if (width != def.width) {
                notPhoneList(QStringLiteral("ширина поля «%1» %2 вместо %3")
                                 .arg(fieldName(f))
                                 .arg(width)
                                 .arg(def.width));
            }
        }
    }

    ListId listId() {
        ListId id;
        const std::string_view bytes = take(id.bytes.size());
        std::memcpy(id.bytes.data(), bytes.data(), id.bytes.size());
        return id;
    }

    // Times are read as u64 and then cast, so a value with its top bit set turns negative and
    // fails the lower bound. The writer clamps its saved-at to the same range.
    static bool inTimeRange(std::int64_t time) {
        return time >= 0 && time <= phonelist::kLatestUtcMilliseconds;
    }

    void readListBlock(TelListInfo& info) {
        m_place = Place::List;
        need(kListBlockSize);
        info.id = listId();
        if (info.id.isNil()) damaged(QStringLiteral("у списка нулевой идентификатор"));
        const std::uint8_t hasParent = u8();
        // Read whether or not there is a parent, since its sixteen bytes are in the block in both
        // cases and saved-at follows them.
        const ListId parent = listId();
        if (hasParent > 1) {
            damaged(
                QStringLiteral("признак родительского списка %1 вместо 0 или 1").arg(hasParent));
        }
        if (hasParent == 1) {
            if (parent.isNil()) {
                damaged(QStringLiteral("у родительского списка нулевой идентификатор"));
            }
            info.parent = parent;
        } else if (!parent.isNil()) {
            // Every value has one encoding: no parent is sixteen zeros.
            damaged(
                QStringLiteral("у списка без родительского записан идентификатор "
                               "родительского"));
        }
        info.savedAt = static_cast<std::int64_t>(u64());
        if (!inTimeRange(info.savedAt)) {
            damaged(QStringLiteral("время сохранения вне допустимых пределов"));
        }
    }

    /// Checks the value at the reading position; returns whether it is an integer.
    bool readValue() {
        // Cleared first, so that an empty value or an integer does not leave the text of the field
        // before in place, which check would then take for a number in this field.
        m_text = {};
        const std::uint8_t marker = u8();
        const FieldType type = kFields[static_cast<std::size_t>(m_field)].type;
        switch (marker) {
            case static_cast<std::uint8_t>(ValueMarker::Empty):
                return false;
            case static_cast<std::uint8_t>(ValueMarker::Text): {
                if (type != FieldType::Text) misfitHere(Misfit::TextInIntegerField);
                const std::uint16_t size = u16();
                if (m_end - m_pos < size) {
                    damaged(QStringLiteral("длина текста %1 выходит за конец файла").arg(place()));
                }
                const std::string_view text = m_bytes.substr(m_pos, size);
                const std::size_t length = base::validCharacterCount(text);
                if (length == base::kNotUtf8) misfitHere(Misfit::NotUtf8);
                if (length >
                    static_cast<std::size_t>(kFields[static_cast<std::size_t>(m_field)].width)) {
                    misfitHere(Misfit::TooWide);
                }
                m_text = text;
                m_pos += size;
                return false;
            }
            case static_cast<std::uint8_t>(ValueMarker::Integer):
                if (type != FieldType::Integer) misfitHere(Misfit::IntegerInTextField);
                need(4);
                // An integer is stepped over without a look at it, because any four bytes make a
                // valid one.
                m_pos += 4;
                return true;
            default:
                damaged(
                    QStringLiteral("неизвестная метка значения %1 %2").arg(marker).arg(place()));
        }
    }

    [[noreturn]] void misfitHere(Misfit misfit) const {
        damaged(misfitText(misfit, m_row, m_field));
    }

    bool coded(std::uint32_t row, int slot) const { return (m_coded[row] >> (slot - 1) & 1u) != 0; }

    // Checks that each attempt belongs to a slot with a code, that the attempts stand in strictly
    // ascending order of row and slot, and that times, offsets and names keep to their limits. The
    // strict order means that no slot has two attempts, which checkEveryCodeHasItsAttempt builds
    // on.
    void checkAttempts(std::uint32_t count) {
        if (count > (m_end - m_pos) / kMinAttemptSize) {
            damaged(QStringLiteral("число попыток %1 не помещается в файл").arg(count));
        }
        m_place = Place::Attempt;
        const auto rowCount = static_cast<std::uint32_t>(m_coded.size());
        std::uint64_t previous = 0;  // row * 8 + slot of the attempt before, 0 before the first
        for (m_attempt = 0; m_attempt < static_cast<int>(count); ++m_attempt) {
            const std::uint32_t row = u32();
            const std::uint8_t slot = u8();
            const auto time = static_cast<std::int64_t>(u64());
            const auto offset = static_cast<std::int16_t>(u16());
            const std::uint16_t size = u16();
            // The names of the attempt and its place, made only for a message.
            auto which = [this] { return QStringLiteral("попытка %1").arg(m_attempt + 1); };
            auto slotPlace = [row, slot] {
                return valuePlace(static_cast<int>(row), markField(slot));
            };
            // Row and slot are both tested before coded is called, because it indexes m_coded by
            // the row and shifts by slot - 1 without a check of its own.
            if (row >= rowCount) {
                damaged(QStringLiteral("%1 относится к строке %2, а строк в списке %3")
                            .arg(which())
                            .arg(std::uint64_t{row} + 1)
                            .arg(rowCount));
            }
            if (slot < 1 || slot > kSlotCount) {
                damaged(QStringLiteral("%1 относится к месту %2 строки %3, а мест в строке 1–5")
                            .arg(which())
                            .arg(slot)
                            .arg(row + 1));
            }
            // Slots stay below 8, so a step of 8 for each row keeps the places apart and in order:
            // row 2, slot 5 gives 21 and row 3, slot 1 gives 25. The smallest possible value is 1,
            // so the 0 that stands before the first attempt cannot be mistaken for a repeat. In 64
            // bits even the largest u32 row does not overflow.
            const std::uint64_t order = std::uint64_t{row} * 8 + slot;
            if (order == previous) {
                damaged(QStringLiteral("попытка %1 записана дважды").arg(slotPlace()));
            }
            if (order < previous) {
                damaged(QStringLiteral("%1 записана не по порядку строк и мест").arg(which()));
            }
            previous = order;
            if (!coded(row, slot)) {
                damaged(QStringLiteral("%1 записана для места без кода: %2 пусто")
                            .arg(which(), slotPlace()));
            }
            if (!inTimeRange(time)) {
                damaged(
                    QStringLiteral("время попытки %1 вне допустимых пределов").arg(slotPlace()));
            }
            if (offset < -phonelist::kMaxOffsetMinutes || offset > phonelist::kMaxOffsetMinutes) {
                damaged(QStringLiteral("смещение от UTC попытки %1 (%2 мин) вне пределов ±%3 мин")
                            .arg(slotPlace())
                            .arg(offset)
                            .arg(phonelist::kMaxOffsetMinutes));
            }
            if (m_end - m_pos < size) {
                damaged(QStringLiteral("длина имени интервьюера попытки %1 выходит за конец файла")
                            .arg(slotPlace()));
            }
            const std::size_t length = base::validCharacterCount(m_bytes.substr(m_pos, size));
            if (length == base::kNotUtf8) {
                damaged(QStringLiteral("имя интервьюера попытки %1 не в кодировке UTF-8")
                            .arg(slotPlace()));
            }
            if (length > phonelist::kMaxInterviewerCharacters) {
                damaged(QStringLiteral("имя интервьюера попытки %1 длиннее %2 символов")
                            .arg(slotPlace())
                            .arg(phonelist::kMaxInterviewerCharacters));
            }
            m_pos += size;
        }
    }

    /// Checks the interviewer's name of size bytes at the reading position and steps over it.
    void checkName(std::uint16_t size, const QString& of) {
        if (m_end - m_pos < size) {
            damaged(QStringLiteral("длина имени интервьюера %1 выходит за конец файла").arg(of));
        }
        const std::size_t length = base::validCharacterCount(m_bytes.substr(m_pos, size));
        if (length == base::kNotUtf8) {
            damaged(QStringLiteral("имя интервьюера %1 не в кодировке UTF-8").arg(of));
        }
        if (length > phonelist::kMaxInterviewerCharacters) {
            damaged(QStringLiteral("имя интервьюера %1 длиннее %2 символов")
                        .arg(of)
                        .arg(phonelist::kMaxInterviewerCharacters));
        }
        m_pos += size;
    }

    // A number has at most one appointment, kept at a slot that holds it; the numbers are
    // compared by the bytes of the rows, which the checks of the rows have already seen.
    void checkAppointments(std::uint32_t count) {
        if (count > (m_end - m_pos) / kMinAppointmentSize) {
            damaged(QStringLiteral("число назначенных звонков %1 не помещается в файл").arg(count));
        }
        m_place = Place::Appointment;
        const auto rowCount = static_cast<std::uint32_t>(m_numbered.size());
        std::uint64_t previous = 0;
        // Place k belongs to the k-th appointment of the file, and the order test below keeps the
        // places ascending. The walks after the loop depend on both.
        std::vector<std::pair<std::uint32_t, std::uint8_t>> places;
        places.reserve(count);
        for (m_attempt = 0; m_attempt < static_cast<int>(count); ++m_attempt) {
            const std::uint32_t row = u32();
            const std::uint8_t slot = u8();
            const auto time = static_cast<std::int64_t>(u64());
            const auto offset = static_cast<std::int16_t>(u16());
            const auto madeAt = static_cast<std::int64_t>(u64());
            const std::uint8_t flags = u8();
            const std::uint16_t size = u16();
            const QString which = QStringLiteral("назначенный звонок %1").arg(m_attempt + 1);
            if (row >= rowCount) {
                damaged(QStringLiteral("%1 относится к строке %2, а строк в списке %3")
                            .arg(which)
                            .arg(std::uint64_t{row} + 1)
                            .arg(rowCount));
            }
            if (slot < 1 || slot > kSlotCount) {
                damaged(QStringLiteral("%1 относится к месту %2 строки %3, а мест в строке 1–5")
                            .arg(which)
                            .arg(slot)
                            .arg(row + 1));
            }
            const std::uint64_t order = std::uint64_t{row} * 8 + slot;
            // An equal order, which is a second appointment at the same slot, is refused here
            // together with a wrong order.
            if (order <= previous) {
                damaged(QStringLiteral("%1 записан не по порядку строк и мест").arg(which));
            }
            previous = order;
            const QString slotPlace = valuePlace(static_cast<int>(row), telField(slot));
            // Besides refusing an appointment at a slot without a number, this makes sure that
            // forEachNumberText will come to each place, as it visits just the slots whose bit is
            // set.
            if ((m_numbered[row] >> (slot - 1) & 1u) == 0) {
                damaged(QStringLiteral("%1 записан для места без номера: %2 пусто")
                            .arg(which, slotPlace));
            }
            if (!inTimeRange(time) || !inTimeRange(madeAt)) {
                damaged(QStringLiteral("время звонка, назначенного %1, вне допустимых пределов")
                            .arg(slotPlace));
            }
            if (offset < -phonelist::kMaxOffsetMinutes || offset > phonelist::kMaxOffsetMinutes) {
                damaged(QStringLiteral("смещение от UTC звонка, назначенного %1 (%2 мин), вне "
                                       "пределов ±%3 мин")
                            .arg(slotPlace)
                            .arg(offset)
                            .arg(phonelist::kMaxOffsetMinutes));
            }
            if ((flags & ~detail::kOnlyMineFlag) != 0) {
                damaged(QStringLiteral("неизвестные признаки %1 звонка, назначенного %2")
                            .arg(flags)
                            .arg(slotPlace));
            }
            checkName(size, QStringLiteral("звонка, назначенного %1,").arg(slotPlace));
            places.emplace_back(row, slot);
        }
        if (places.empty()) return;
        std::vector<std::string_view> texts(places.size());
        std::size_t next = 0;
        // The walk and places run in the same order, so one cursor is enough: next waits at the
        // first place not met yet. Since each place has its bit in m_numbered, texts is full when
        // the walk ends.
        forEachNumberText([&](std::uint32_t row, int slot, std::string_view text) {
            if (next < places.size() && places[next].first == row && places[next].second == slot) {
                texts[next++] = text;
            }
        });
        // A sorted copy of the numbers' texts finds a repeated one.
        std::vector<std::pair<std::string_view, std::size_t>> numbers;
        numbers.reserve(places.size());
        for (std::size_t k = 0; k < places.size(); ++k) numbers.emplace_back(texts[k], k);
        // Pairs sort by text and then by index, so two appointments of one number end up side by
        // side, wherever they stand in the file. The message names the later of the two.
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t k = 1; k < numbers.size(); ++k) {
            if (numbers[k].first != numbers[k - 1].first) continue;
            const auto& [row, slot] = places[std::max(numbers[k].second, numbers[k - 1].second)];
            damaged(QStringLiteral("номеру %1 звонок назначен дважды")
                        .arg(valuePlace(static_cast<int>(row), telField(slot))));
        }
        // Each is kept at the first slot that holds its number, so that a list has one file.
        std::vector<bool> seen(places.size(), false);
        // seen lets only the first slot with a given number be judged. Say a number stands in row
        // 0, slot 2 and again in row 3, slot 1, and its appointment is kept at row 3: the walk
        // comes to row 0 first, finds that the places differ and refuses the file. Later slots
        // with the same number are passed over.
        forEachNumberText([&](std::uint32_t row, int slot, std::string_view text) {
            // Index 0 is the lowest there is, so the search lands on the entry with this text if
            // one exists. Repeated numbers have been refused above, so there is at most one.
            const auto found = std::lower_bound(numbers.begin(), numbers.end(),
                                                std::pair<std::string_view, std::size_t>(text, 0));
            if (found == numbers.end() || found->first != text || seen[found->second]) return;
            seen[found->second] = true;
            const auto& [placedRow, placedSlot] = places[found->second];
            if (placedRow != row || placedSlot != slot) {
                damaged(QStringLiteral("звонок, назначенный %1, записан не у первого места с "
                                       "этим номером")
                            .arg(valuePlace(static_cast<int>(placedRow), telField(placedSlot))));
            }
        });
    }

    /// Calls visit(row, slot, text) for every slot holding a number, in row and slot order,
    /// over rows the checks have accepted.
    template <typename Visit>
    void forEachNumberText(Visit&& visit) const {
        // Goes over the rows a second time without bounds checks, which readValue has already
        // made. After a text marker p stands at the u16 length, with the text two bytes further
        // on; an integer takes four bytes and an empty value none.
        const char* p = m_bytes.data() + m_rowsAt;
        for (std::uint32_t r = 0; r < m_numbered.size(); ++r) {
            for (int f = 0; f < kFieldCount; ++f) {
                const auto marker = static_cast<ValueMarker>(*p++);
                if (marker == ValueMarker::Text) {
                    const std::string_view text(p + 2, getU16(p));
                    p += 2 + text.size();
                    if (f < telField(1) + kSlotCount && (m_numbered[r] >> f & 1u) != 0) {
                        visit(r, f - telField(1) + 1, text);
                    }
                } else if (marker == ValueMarker::Integer) {
                    p += 4;
                }
            }
        }
    }

    // Every attempt is on a coded slot of its own, so fewer attempts than codes means that
    // some code has none; the first such is named.
    void checkEveryCodeHasItsAttempt(const TelLayout& layout) {
        // Each bit set in m_coded is one code. checkAttempts has tied each attempt to a coded slot
        // of its own, so equal numbers prove that none is missing, and the walk below runs only to
        // find the gap.
        std::uint64_t codes = 0;
        for (const std::uint8_t mask : m_coded)
            codes += static_cast<std::uint64_t>(std::popcount(mask));
        if (codes == layout.attemptCount) return;
        // Goes through codes and attempts side by side, both in row and slot order. With codes in
        // slots 1, 2 and 4 of a row and attempts for 1 and 4, slot 2 meets the attempt for 4, does
        // not match it and is named in the message.
        const char* next = m_bytes.data() + layout.attemptsAt;
        std::uint32_t left = layout.attemptCount;
        for (std::uint32_t row = 0; row < m_coded.size(); ++row) {
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                if (!coded(row, slot)) continue;
                // left is tested first: after the last attempt next points past the attempts, and
                // getU32 would read bytes that belong to none.
                if (left > 0 && getU32(next) == row &&
                    static_cast<unsigned char>(next[4]) == slot) {
                    // The name length is in bytes 15 and 16 of the head and the name follows it,
                    // so an attempt with a name of 10 bytes takes 27 in all.
                    next += detail::kAttemptHeadSize + getU16(next + 15);
                    --left;
                    continue;
                }
                damaged(QStringLiteral("у кода %1 нет попытки")
                            .arg(valuePlace(static_cast<int>(row), markField(slot))));
            }
        }
    }

    std::string_view m_bytes;
    const std::string& m_fileName;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;  // where the data ends and the checksum begins
    Place m_place = Place::Header;
    int m_row = 0;
    int m_field = 0;
    // Counts from 0 through the attempts and then again through the appointments; place() and the
    // messages show it plus 1.
    int m_attempt = 0;
    // One mask for each row, with bit slot - 1 set where the slot has a code. It is filled from
    // version 2 on, and checkAttempts takes its size for the row count.
    std::vector<std::uint8_t> m_coded;
    std::vector<std::uint8_t> m_numbered;  // which slots of each row hold a number (version 3)
    std::string_view m_text;               // the text of the value read last, if a text
    std::size_t m_rowsAt = 0;
};

// Copies a text out of the view, so the Value does not depend on the file's bytes staying in
// memory.
Value valueOf(const detail::ValueView& view) {
    switch (view.marker) {
        case ValueMarker::Text:
            return std::string(view.text);
        case ValueMarker::Integer:
            return view.integer;
        case ValueMarker::Empty:
            break;
    }
    return std::monostate{};
}

}  // namespace

// Takes the first bytes of the SHA-256 digest of the whole file, as many as an id holds. The same
// bytes give the same id each time they are opened, while a file that differs in a single byte
// counts as another list.
ListId version1ListId(std::string_view bytes) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256);
    ListId id;
    std::memcpy(id.bytes.data(), digest.constData(), id.bytes.size());
    return id;
}

// The offset of the local time zone at that very moment, so summer and winter time may give
// different results. Seconds are cut to whole minutes, 12600 to 210 and -12600 to -210, and kept
// within the limit that the Checker sets for offsets.
std::int16_t localOffsetMinutesAt(std::int64_t utcMilliseconds) {
    const int seconds = QDateTime::fromMSecsSinceEpoch(utcMilliseconds).offsetFromUtc();
    return static_cast<std::int16_t>(std::clamp(seconds / 60, -int{phonelist::kMaxOffsetMinutes},
                                                int{phonelist::kMaxOffsetMinutes}));
}

std::string serializeTel(const std::vector<Row>& rows, const TelListInfo& list) {
    QString problem;
    std::string bytes = serialize(
        rows.size(),
        [&rows](std::size_t r, phonelist::RowView& values, phonelist::RowAttemptViews& attempts) {
            for (std::size_t f = 0; f < values.size(); ++f) {
                const Value& value = rows[r][f];
                if (const auto* text = std::get_if<std::string>(&value)) {
                    values[f] = std::string_view(*text);
                } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
                    values[f] = *number;
                } else {
                    values[f] = std::monostate{};
                }
            }
            // A Row holds values alone, so no attempt is known and serialize gives each code the
            // time of this save. No appointments are passed either, and their count is written as
            // 0.
            attempts.fill(std::nullopt);
        },
        list, phonelist::Appointments{}, problem);
    if (!problem.isEmpty()) {
        throw FileError(QStringLiteral("Список нельзя сохранить: %1.").arg(problem).toStdString());
    }
    return bytes;
}

std::string serializeTel(const std::vector<Row>& rows) {
    TelListInfo list;
    list.id = ListId::random();
    list.savedAt = phonelist::systemClock().now().utcMilliseconds;
    return serializeTel(rows, list);
}

std::string serializeTelRows(const phonelist::PhoneTable& table, const TelListInfo& list,
                             QString& problem) {
    // The rows are seen where the table keeps them, one at a time, without a copy.
    return serialize(
        static_cast<std::size_t>(table.rowCount()),
        [&table](std::size_t r, phonelist::RowView& values, phonelist::RowAttemptViews& attempts) {
            table.viewRow(static_cast<int>(r), values, attempts);
        },
        list, table.appointments(), problem);
}

TelLayout checkTel(std::string_view bytes, const std::string& fileName, std::int64_t modifiedAt) {
    return Checker(bytes, fileName).check(modifiedAt);
}

std::vector<Row> parseTel(std::string_view bytes, const std::string& fileName) {
    // The modification time goes only into the info and the attempt of a version 1 list. Neither
    // is returned from here, so 0 will do.
    const TelLayout layout = checkTel(bytes, fileName, 0);
    std::vector<Row> rows(layout.rowCount);
    detail::walkTel(
        bytes, layout,
        [&rows](int r, const detail::RowView& values, const detail::RowAttemptViews&, int) {
            Row& row = rows[static_cast<std::size_t>(r)];
            for (std::size_t f = 0; f < values.size(); ++f) row[f] = valueOf(values[f]);
        });
    return rows;
}

TelList parseTelList(std::string_view bytes, const std::string& fileName, std::int64_t modifiedAt) {
    const TelLayout layout = checkTel(bytes, fileName, modifiedAt);
    // Nothing in list may hold on to a view into bytes, because loadTelFile lets the bytes go
    // before it hands the rows to the table.
    TelList list;
    list.info = layout.info;
    const std::vector<detail::PlacedAppointment> appointments =
        detail::appointmentsOf(bytes, layout);
    std::size_t nextAppointment = 0;
    try {
        detail::walkTel(
            bytes, layout,
            [&](int row, const detail::RowView& values, const detail::RowAttemptViews& attempts,
                int count) {
                // Rows are walked in order and the appointments are taken in the file's order,
                // which the Checker has found to be ascending, so one cursor serves the whole
                // walk. It is a loop because several slots of a row may have an appointment.
                for (; nextAppointment < appointments.size() &&
                       appointments[nextAppointment].row == static_cast<std::uint32_t>(row);
                     ++nextAppointment) {
                    const detail::PlacedAppointment& placed = appointments[nextAppointment];
                    // The Checker has made sure that this slot holds a number, so the value here
                    // is a text, and that text is the number the appointment belongs to.
                    list.rows.addAppointment(
                        values[static_cast<std::size_t>(telField(placed.slot))].text,
                        placed.appointment);
                }
                for (int i = 0; i < count; ++i) {
                    const detail::AttemptView& view = attempts[static_cast<std::size_t>(i)];
                    list.rows.addAttempt(
                        view.slot, {view.utcMilliseconds, view.offsetMinutes, view.interviewer});
                }
                for (const detail::ValueView& value : values) {
                    switch (value.marker) {
                        case ValueMarker::Text:
                            list.rows.addText(value.text);
                            break;
                        case ValueMarker::Integer:
                            list.rows.addInteger(value.integer);
                            break;
                        case ValueMarker::Empty:
                            list.rows.addEmpty();
                            break;
                    }
                }
            });
    } catch (const phonelist::Error& e) {
        // The checks above are the table's own, so this means the two rules drifted apart.
        throw FileError(QStringLiteral("Файл «%1» повреждён: %2.")
                            .arg(shownFileName(fileName), QString::fromStdString(e.what()))
                            .toStdString());
    }
    return list;
}

}  // namespace files
