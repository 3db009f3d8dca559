#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Rates.h"
#include "phonelist/PhoneTable.h"

namespace report {

/// AAPOR's final dispositions for telephone surveys that the result codes stand for.
enum class Disposition {
    Complete,      ///< 1.1, code 1
    Refusal,       ///< 2.11, code 2
    NoAnswer,      ///< 3.12 and 3.13 (always busy, no answer), code 3
    NotAttempted,  ///< 3.11, no code
    OtherUnknown,  ///< 3.90, any code the legend does not name
    QuotaFilled,   ///< 4.8, code 4
    NotHousehold,  ///< 4.51, code 5
    NonWorking,    ///< 4.31, code 99
};

/// The groups the rates are computed from. P, NC and O have no code of their own here.
enum class AaporClass {
    I,   ///< complete interviews
    R,   ///< refusals
    UH,  ///< unknown if household
    UO,  ///< unknown, other
    NE,  ///< not eligible
};

/// A result code as typed, or none for a number nobody has worked on yet.
using Code = std::optional<std::int32_t>;

Disposition dispositionOf(Code code);
AaporClass classOf(Disposition disposition);
/// AAPOR's number of the disposition ("1.1", "3.12, 3.13" ...).
std::string_view aaporNumber(Disposition disposition);

/// The legend text of a code: the result-code table's text, "Не обработан" for no code, and
/// an empty text for a code the table does not know.
std::string legendOf(Code code);

/// What the figures (the window, its printout, quorlen-report's table) call a code the
/// legend does not name, in place of its legend text.
inline constexpr std::string_view kUnlistedCodeText = "(код не из легенды)";

/// The class's name as the rates' formulas write it: "I", "R", "UH", "UO", "NE".
std::string_view className(AaporClass c);

/// How many numbers fall in each class.
struct ClassCounts {
    std::int64_t i = 0;
    std::int64_t r = 0;
    std::int64_t uh = 0;
    std::int64_t uo = 0;
    std::int64_t ne = 0;

    void add(AaporClass c, std::int64_t count = 1);
    ClassCounts& operator+=(const ClassCounts& other);
};

/// One line of a list's code table.
struct CodeCount {
    Code code;
    std::string legend;  ///< empty for a code the legend does not name
    std::int64_t count = 0;

    /// The legend as the figures show it: kUnlistedCodeText for a code the legend does not
    /// name.
    std::string shownLegend() const;
};

/// The outcome of one list, or of several added up.
struct Summary {
    /// The list's file name (no folder) as people read it (UTF-8), or what the caller called it.
    std::string name;
    std::int64_t numbers = 0;    ///< slots holding a number; empty slots do not count
    std::int64_t worked = 0;     ///< numbers with a result code
    std::int64_t completes = 0;  ///< numbers with code 1
    /// The codes of the legend, always, in ascending order; then every other code that
    /// occurs, ascending; then the numbers without a code.
    std::vector<CodeCount> codes;
    ClassCounts classes;
    RateValues rates;

    /// Share of all numbers, or none for a list without numbers.
    std::optional<double> shareOf(const CodeCount& line) const;
    /// Adds another summary's counts and recomputes the rates from the sums.
    void add(const Summary& other);
};

/// The outcome of a list as its table holds it now, unsaved changes included.
Summary summarize(const phonelist::PhoneTable& table, const std::string& name = {});

/// The outcome of numbers counted by code elsewhere, such as on a team's server: how many
/// numbers carry each code, none for the numbers nobody has worked on.
Summary summaryOfCounts(const std::string& name,
                        const std::vector<std::pair<Code, std::int64_t>>& counts);

}  // namespace report
