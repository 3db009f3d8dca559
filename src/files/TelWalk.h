#pragma once

// The walk over the parts of a tel file that the checks of TelFormat.cpp have accepted: the
// files library's own, not included from outside it.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "TelFormat.h"
#include "TelLayout.h"
#include "phonelist/Appointment.h"
#include "phonelist/Fields.h"

namespace files::detail {

inline std::uint16_t getU16(const char* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t getU32(const char* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

inline std::uint64_t getU64(const char* at) {
    return std::uint64_t{getU32(at)} | std::uint64_t{getU32(at + 4)} << 32;
}

/// A value as the file holds it; the text points into the file's bytes.
struct ValueView {
    ValueMarker marker = ValueMarker::Empty;
    std::int32_t integer = 0;
    std::string_view text;
};
using RowView = std::array<ValueView, phonelist::kFieldCount>;

/// An attempt as the file holds it; the name points into the file's bytes.
struct AttemptView {
    int slot = 0;
    std::int64_t utcMilliseconds = 0;
    std::int16_t offsetMinutes = 0;
    std::string_view interviewer;
};
using RowAttemptViews = std::array<AttemptView, phonelist::kSlotCount>;

/// Bytes of an attempt before its name: row, slot, time, offset, the name's length.
inline constexpr std::size_t kAttemptHeadSize = 4 + 1 + 8 + 2 + 2;

/// Bytes of an appointment before its name: row, slot, time, offset, made-at, flags, the
/// name's length.
inline constexpr std::size_t kAppointmentHeadSize = 4 + 1 + 8 + 2 + 8 + 1 + 2;
/// The flag of an appointment that only its own interviewer may keep.
inline constexpr std::uint8_t kOnlyMineFlag = 1;

/// An appointment as the file holds it, where it stands.
struct PlacedAppointment {
    std::uint32_t row = 0;
    int slot = 0;
    phonelist::Appointment appointment;
};

/// The appointments of a file whose layout the checks gave, in file order.
inline std::vector<PlacedAppointment> appointmentsOf(std::string_view bytes,
                                                     const TelLayout& layout) {
    std::vector<PlacedAppointment> all;
    all.reserve(layout.appointmentCount);
    const char* p = bytes.data() + layout.appointmentsAt;
    for (std::uint32_t k = 0; k < layout.appointmentCount; ++k) {
        PlacedAppointment& placed = all.emplace_back();
        placed.row = getU32(p);
        placed.slot = static_cast<unsigned char>(p[4]);
        placed.appointment.utcMilliseconds = static_cast<std::int64_t>(getU64(p + 5));
        placed.appointment.offsetMinutes = static_cast<std::int16_t>(getU16(p + 13));
        placed.appointment.madeAt = static_cast<std::int64_t>(getU64(p + 15));
        placed.appointment.onlyMine = (static_cast<unsigned char>(p[23]) & kOnlyMineFlag) != 0;
        const std::uint16_t size = getU16(p + 24);
        placed.appointment.interviewer.assign(p + kAppointmentHeadSize, size);
        p += kAppointmentHeadSize + size;
    }
    return all;
}

/// Calls visit(row, values, attempts, attemptCount) for every row of a file whose layout the
/// checks gave, in file order, with the attempts of the row in slot order: those the file
/// stores, or for a version 1 file one for every coded slot. Nothing is checked again.
template <typename Visit>
void walkTel(std::string_view bytes, const TelLayout& layout, Visit&& visit) {
    const char* p = bytes.data() + layout.rowsAt;
    const char* next = bytes.data() + layout.attemptsAt;
    std::uint32_t attemptsLeft = layout.attemptCount;
    RowView values;
    RowAttemptViews attempts;
    for (std::uint32_t row = 0; row < layout.rowCount; ++row) {
        for (ValueView& value : values) {
            value.marker = static_cast<ValueMarker>(*p++);
            switch (value.marker) {
                case ValueMarker::Text: {
                    const std::uint16_t size = getU16(p);
                    value.text = std::string_view(p + 2, size);
                    p += 2 + size;
                    break;
                }
                case ValueMarker::Integer:
                    value.integer = static_cast<std::int32_t>(getU32(p));
                    p += 4;
                    break;
                case ValueMarker::Empty:
                    break;
            }
        }
        int count = 0;
        if (layout.info.version == 1) {
            for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
                if (values[static_cast<std::size_t>(phonelist::markField(slot))].marker !=
                    ValueMarker::Integer) {
                    continue;
                }
                attempts[static_cast<std::size_t>(count++)] = {
                    slot, layout.version1Attempt.utcMilliseconds,
                    layout.version1Attempt.offsetMinutes, std::string_view()};
            }
        } else {
            while (attemptsLeft > 0 && getU32(next) == row) {
                AttemptView& attempt = attempts[static_cast<std::size_t>(count++)];
                attempt.slot = static_cast<unsigned char>(next[4]);
                attempt.utcMilliseconds = static_cast<std::int64_t>(getU64(next + 5));
                attempt.offsetMinutes = static_cast<std::int16_t>(getU16(next + 13));
                const std::uint16_t size = getU16(next + 15);
                attempt.interviewer = std::string_view(next + kAttemptHeadSize, size);
                next += kAttemptHeadSize + size;
                --attemptsLeft;
            }
        }
        visit(static_cast<int>(row), values, attempts, count);
    }
}

}  // namespace files::detail
