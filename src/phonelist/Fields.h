#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace phonelist {

enum class FieldType { Text, Integer };

struct FieldDef {
    std::string_view name;
    FieldType type;
    int width;  ///< characters for text fields, 0 for integers
};

inline constexpr int kSlotCount = 5;
inline constexpr int kFieldCount = 15;
inline constexpr int kTelWidth = 20;
inline constexpr int kNoteWidth = 10;

/// The fifteen fields of a phone list row, in the order other code addresses them by index.
inline constexpr std::array<FieldDef, kFieldCount> kFields{{
    {"Tel1", FieldType::Text, kTelWidth},
    {"Tel2", FieldType::Text, kTelWidth},
    {"Tel3", FieldType::Text, kTelWidth},
    {"Tel4", FieldType::Text, kTelWidth},
    {"Tel5", FieldType::Text, kTelWidth},
    {"Mark1", FieldType::Integer, 0},
    {"Mark2", FieldType::Integer, 0},
    {"Mark3", FieldType::Integer, 0},
    {"Mark4", FieldType::Integer, 0},
    {"Mark5", FieldType::Integer, 0},
    {"Note1", FieldType::Text, kNoteWidth},
    {"Note2", FieldType::Text, kNoteWidth},
    {"Note3", FieldType::Text, kNoteWidth},
    {"Note4", FieldType::Text, kNoteWidth},
    {"Note5", FieldType::Text, kNoteWidth},
}};

/// Field indexes of slot 1..5.
constexpr int telField(int slot) { return slot - 1; }
constexpr int markField(int slot) { return slot + 4; }
constexpr int noteField(int slot) { return slot + 9; }

/// Index of the field with this name (exact spelling), or -1.
int fieldIndex(std::string_view name);

/// An empty value, a text or a 32-bit integer.
using Value = std::variant<std::monostate, std::string, std::int32_t>;
using Row = std::array<Value, kFieldCount>;

inline bool isEmpty(const Value& v) { return std::holds_alternative<std::monostate>(v); }

/// A value seen where it is kept: a text points into its holder and lasts as long as it does.
using ValueView = std::variant<std::monostate, std::string_view, std::int32_t>;
using RowView = std::array<ValueView, kFieldCount>;

}  // namespace phonelist
