/*
 * Serves the numbers of a tel file straight from its bytes. The constructor checks the bytes once
 * and gathers the appointments by number; walks and lookups by place then rely on that check and
 * test nothing again. A walk joins each row's values with its attempts by slot and with the
 * appointments by number.
 */
#include "TelNumbers.h"

#include <utility>

#include "TelFile.h"
#include "TelFormat.h"
#include "TelWalk.h"

namespace files {

// The bytes must be declared before the layout in the class: members are initialized in that
// order, and checkTel reads the member, not the moved-from parameter.
TelNumbers::TelNumbers(std::string bytes, const std::string& fileName, std::int64_t modifiedAt)
    : m_bytes(std::move(bytes)),
      m_layout(checkTel(m_bytes, fileName, modifiedAt)),
      m_modifiedAt(modifiedAt) {
    if (m_layout.appointmentCount == 0) return;
    const std::vector<detail::PlacedAppointment> placed = detail::appointmentsOf(m_bytes, m_layout);
    std::size_t next = 0;
    detail::walkTel(
        m_bytes, m_layout,
        [&](int row, const detail::RowView& values, const detail::RowAttemptViews&, int) {
            // One pass pairs both sequences, which relies on the appointments standing in row
            // order.
            for (; next < placed.size() && placed[next].row == static_cast<std::uint32_t>(row);
                 ++next) {
                const std::string_view number =
                    values[static_cast<std::size_t>(phonelist::telField(placed[next].slot))].text;
                // When a number has several appointments, the last in the file wins.
                m_appointments.insert_or_assign(std::string(number), placed[next].appointment);
            }
        });
}

void TelNumbers::forEachNumber(
    const std::function<void(const phonelist::NumberSlot&)>& visit) const {
    phonelist::NumberSlot slot;
    phonelist::Attempt attempt;
    detail::walkTel(
        m_bytes, m_layout,
        [&](int row, const detail::RowView& values, const detail::RowAttemptViews& attempts,
            int count) {
            int next = 0;  // the attempts come in slot order
            for (int k = 1; k <= phonelist::kSlotCount; ++k) {
                const detail::ValueView& tel =
                    values[static_cast<std::size_t>(phonelist::telField(k))];
                const detail::AttemptView* view = nullptr;
                // Taken before the number test, so that a skipped slot uses up its attempt: with
                // attempts at slots 1 and 3 and no number in slot 1, slot 3 still finds its own.
                if (next < count && attempts[static_cast<std::size_t>(next)].slot == k) {
                    view = &attempts[static_cast<std::size_t>(next++)];
                }
                // The marker decides first, because walkTel reuses the values and an empty one
                // keeps an earlier row's text or integer.
                if (tel.marker != ValueMarker::Text || !phonelist::isNumberText(tel.text)) {
                    continue;
                }
                const detail::ValueView& mark =
                    values[static_cast<std::size_t>(phonelist::markField(k))];
                const detail::ValueView& note =
                    values[static_cast<std::size_t>(phonelist::noteField(k))];
                slot.row = row;
                slot.slot = k;
                slot.number = tel.text;
                slot.code = mark.marker == ValueMarker::Integer
                                ? std::optional<std::int32_t>(mark.integer)
                                : std::nullopt;
                slot.note = note.marker == ValueMarker::Text ? note.text : std::string_view();
                slot.attempt = nullptr;
                if (view != nullptr) {
                    attempt.utcMilliseconds = view->utcMilliseconds;
                    attempt.offsetMinutes = view->offsetMinutes;
                    attempt.interviewer.assign(view->interviewer);
                    slot.attempt = &attempt;
                }
                slot.appointment = nullptr;
                if (!m_appointments.empty()) {
                    // Found by number, so every slot with that number shows the appointment,
                    // whichever slot it was stored for.
                    const auto found = m_appointments.find(slot.number);
                    if (found != m_appointments.end()) slot.appointment = &found->second;
                }
                visit(slot);
            }
        });
}

std::string_view TelNumbers::textAt(std::uint32_t place) const {
    // Every text of the file follows its u16 length, which the checks have seen fit.
    return std::string_view(m_bytes.data() + place, detail::getU16(m_bytes.data() + place - 2));
}

TelNumbers readTelNumbers(const std::string& path) {
    // Asked before reading, so a file rewritten in between is not dated later than the bytes read.
    const std::int64_t modifiedAt = modificationTime(path);
    return TelNumbers(readTelBytes(path), path, modifiedAt);
}

}  // namespace files
