#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "TelLayout.h"
#include "phonelist/NumberSlots.h"

namespace files {

/// A list file read for its numbers, the way a survey reads many lists: the file's bytes,
/// checked as Open checks them, and walked as they lie instead of building a table, so that
/// it takes hardly more memory than the file.
class TelNumbers {
public:
    /// Takes the bytes over and checks them as parseTelList does: throws FileError naming
    /// fileName at the first fault. modifiedAt (UTC milliseconds) is the file's modification
    /// time, which dates a version 1 file and its attempts.
    TelNumbers(std::string bytes, const std::string& fileName, std::int64_t modifiedAt);

    /// The file's version, the list's id and parent, and when it was saved.
    const TelListInfo& info() const { return m_layout.info; }
    /// The modification time the file was read with, in UTC milliseconds.
    std::int64_t modifiedAt() const { return m_modifiedAt; }
    int rowCount() const { return static_cast<int>(m_layout.rowCount); }
    /// The size of the file, which is what this holds.
    std::size_t byteSize() const { return m_bytes.size(); }

    /// Calls visit for every slot that holds a number, in row then slot order, as
    /// phonelist::forEachNumber walks a table. The number and the note point into the file's
    /// bytes and stay valid as long as this object, and so does the appointment; the
    /// attempt, which every slot with a code has, lasts only for the call.
    void forEachNumber(const std::function<void(const phonelist::NumberSlot&)>& visit) const;

    /// Where a number or note that forEachNumber gave lies in the file, so that it can be
    /// found again without a walk (a survey keeps a place, not a copy, for each number).
    std::uint32_t placeOf(std::string_view text) const {
        return static_cast<std::uint32_t>(text.data() - m_bytes.data());
    }
    /// The text at a place placeOf gave.
    std::string_view textAt(std::uint32_t place) const;

    /// The appointments the list keeps, by number.
    const phonelist::Appointments& appointments() const { return m_appointments; }

private:
    std::string m_bytes;
    TelLayout m_layout;
    phonelist::Appointments m_appointments;
    std::int64_t m_modifiedAt = 0;
};

/// The list file at path read for its numbers. The file is refused as loadTelFile refuses
/// it: io::Error when it cannot be read (a folder, a device, a file larger than
/// kMaxTelFileSize), FileError when it is no list or a damaged one.
TelNumbers readTelNumbers(const std::string& path);

}  // namespace files
