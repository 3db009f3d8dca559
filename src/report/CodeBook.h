#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Outcomes.h"

namespace report {

/// A result code beyond the program's own six, as a supervisor defines it.
struct ExtraCode {
    std::int32_t code = 0;
    std::string legend;
    AaporClass aaporClass = AaporClass::UO;

    bool operator==(const ExtraCode&) const = default;
};

/// The lowest and highest code a supervisor may add; 99 is the program's own.
inline constexpr std::int32_t kFirstExtraCode = 6;
inline constexpr std::int32_t kLastExtraCode = 98;
/// The longest legend text of an added code, in characters.
inline constexpr std::size_t kExtraLegendLength = 60;

/// What the result codes mean for the figures: the program's six codes, the codes added to
/// them with their legends and classes, and how e is found. Immutable; one of them is the
/// program's current book, which every figure reads.
class CodeBook {
public:
    /// The six codes alone, e by the proportional rule.
    CodeBook() = default;
    /// The codes added, in any order (each at most once, within kFirstExtraCode and
    /// kLastExtraCode), and e if a supervisor entered one (0..1). Throws std::invalid_argument
    /// on anything else.
    CodeBook(std::vector<ExtraCode> extraCodes, std::optional<double> enteredE);

    /// The book the settings describe: codeLines are the keys and values of the [Codes]
    /// section in file order ("7" = "Автоответчик;NC"), eText the value of [Outcomes] E
    /// (empty when unset). A line that cannot be used, and an E that is no share, are left
    /// out, each with a Russian message in problems; the rest is taken.
    static CodeBook fromSettings(const std::vector<std::pair<std::string, std::string>>& codeLines,
                                 const std::string& eText, std::vector<std::string>& problems);

    /// The codes added, in ascending order.
    const std::vector<ExtraCode>& extraCodes() const { return m_codes; }
    /// The added code, or nullptr when it is none.
    const ExtraCode* extra(std::int32_t code) const;
    /// The value of e a supervisor entered; none for the proportional rule.
    std::optional<double> enteredE() const { return m_enteredE; }

    /// Makes book the one every figure reads from now on, on every thread. A book once
    /// installed lives as long as the program, so a reference from current() stays good while
    /// another book is installed.
    static void install(std::shared_ptr<const CodeBook> book);
    /// The book installed last; the six codes alone before any.
    static const CodeBook& current();

    bool operator==(const CodeBook& other) const {
        return m_codes == other.m_codes && m_enteredE == other.m_enteredE;
    }

private:
    std::vector<ExtraCode> m_codes;
    // m_codes' place + 1 for each added code, 0 for the rest: a look-up as cheap as the
    // switch over the six, since every attempt of a survey asks it.
    std::array<std::uint8_t, kLastExtraCode + 1> m_places{};
    std::optional<double> m_enteredE;
};

/// The class a class name of the settings stands for ("NC"), in any letter case.
std::optional<AaporClass> classNamed(std::string_view name);

}  // namespace report
