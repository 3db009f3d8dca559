#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Generator.h"
#include "ListId.h"
#include "PhoneTable.h"

namespace phonelist {

class Clock;
class RandomSource;

/// Hears what the document's owner shows: its caption and the Save command's state.
class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    virtual void captionChanged(const std::string& caption) = 0;
    virtual void saveEnabledChanged(bool enabled) = 0;
};

/// What a generation needs from outside; each member falls back to the real one when unset.
struct GenerateEnvironment {
    const Clock* clock = nullptr;
    RandomSource* random = nullptr;
    /// The user's decimal separator; the C locale's when empty.
    std::string decimalSeparator;
    /// How the candidates are drawn.
    Sampling sampling = Sampling::Classic;
    /// Numbers of the exchange (index first * 100 + second) that count as used before the
    /// first draw, as the blacklist's do: those that others already hold.
    const std::bitset<kNumbersPerExchange>* reserved = nullptr;
    /// Asked, before the table is written, about the numbers drawn (all of them, then each
    /// round's replacements); answers those that may not be used after all, which are left
    /// out from then on and whose slots are drawn again under the same rule. An exception
    /// it throws leaves the document as it was.
    std::function<std::vector<int>(const std::vector<int>& drawn)> claim;
};

struct GenerateResult {
    std::int32_t requested = 0;
    std::int32_t produced = 0;
    bool complete() const { return produced == requested; }
    /// Empty when complete; otherwise a message for the user.
    std::string message() const;
};

inline constexpr const char* kUntitledCaption = "Безымянный";

/// A phone list: its table and the document state that travels with it. A new document is a
/// new list, with an id of its own; one read from a file takes the file's.
class PhoneDocument {
public:
    explicit PhoneDocument(DocumentObserver* observer = nullptr);

    PhoneTable& table() { return m_table; }
    const PhoneTable& table() const { return m_table; }

    std::int32_t station() const { return m_station; }
    void setStation(std::int32_t station) { m_station = station; }
    std::int32_t count() const { return m_count; }
    const std::string& fileName() const { return m_fileName; }
    bool modified() const { return m_modified; }
    const std::string& caption() const { return m_caption; }

    /// A different path is stored and captions the document with its last component.
    void setFileName(const std::string& path);
    /// A different value is stored and passed on as the Save command's state.
    void setModified(bool value);

    /// The list's identity, which every file it is saved to keeps.
    const ListId& listId() const { return m_listId; }
    void setListId(const ListId& id) { m_listId = id; }
    /// The list this one was made from (a call-back list's), if any.
    const std::optional<ListId>& parentId() const { return m_parentId; }
    void setParentId(const std::optional<ListId>& id) { m_parentId = id; }

    /// Fills the table anew with count distinct numbers of the exchange that blacklistText
    /// does not contain. Returns at once when count equals the current count. A count
    /// that cannot be fulfilled is refused with an Error before anything changes; when the
    /// draws stop yielding new numbers, the rows produced so far stay and the result says so.
    /// Numbers the environment reserves count as taken, in the refusal too.
    GenerateResult generate(std::int32_t count, std::string_view blacklistText,
                            const GenerateEnvironment& environment = {});

private:
    PhoneTable m_table;
    DocumentObserver* m_observer;
    std::string m_caption = kUntitledCaption;
    std::int32_t m_station = 0;
    std::int32_t m_count = 0;
    std::string m_fileName;
    bool m_modified = false;
    ListId m_listId = ListId::random();
    std::optional<ListId> m_parentId;
};

}  // namespace phonelist
