#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace phonelist {

/// The identity of a list: 128 bits drawn when the list is made, kept by every file it is
/// saved to, so that two files of one list are known as one list.
struct ListId {
    std::array<std::uint8_t, 16> bytes{};

    /// A fresh id from the system's random source (never the all-zero id).
    static ListId random();
    /// The id written as 32 hexadecimal digits, in either case; nothing for any other text.
    static std::optional<ListId> fromHex(std::string_view text);

    /// Whether all its bits are zero: no list has that id.
    bool isNil() const;
    /// The id as 32 lowercase hexadecimal digits.
    std::string hex() const;

    auto operator<=>(const ListId&) const = default;
};

}  // namespace phonelist

/// For unordered containers keyed by list.
template <>
struct std::hash<phonelist::ListId> {
    std::size_t operator()(const phonelist::ListId& id) const noexcept;
};
