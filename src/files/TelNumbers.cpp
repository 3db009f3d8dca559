#include "TelNumbers.h"

#include <utility>

#include "TelFile.h"
#include "TelFormat.h"
#include "TelWalk.h"

namespace files {

TelNumbers::TelNumbers(std::string bytes, const std::string& fileName, std::int64_t modifiedAt)
    : m_bytes(std::move(bytes)),
      m_layout(checkTel(m_bytes, fileName, modifiedAt)),
      m_modifiedAt(modifiedAt) {}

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
                if (next < count && attempts[static_cast<std::size_t>(next)].slot == k) {
                    view = &attempts[static_cast<std::size_t>(next++)];
                }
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
                visit(slot);
            }
        });
}

TelNumbers readTelNumbers(const std::string& path) {
    const std::int64_t modifiedAt = modificationTime(path);
    return TelNumbers(readTelBytes(path), path, modifiedAt);
}

}  // namespace files
