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
    OtherUnknown,  ///< 3.90, any code the legend does not name, and added codes of class UO
    QuotaFilled,   ///< 4.8, code 4
    NotHousehold,  ///< 4.51, code 5
    NonWorking,    ///< 4.31, code 99
    // What the codes added in the settings stand for, by their class (I and R are Complete
    // and Refusal, UO is OtherUnknown).
    Partial,           ///< 1.2, an added code of class P
    NonContact,        ///< 2.20, class NC (such as an answering machine at a household)
    OtherEligible,     ///< 2.30, class O (such as an appointment)
    UnknownHousehold,  ///< 3.10, an added code of class UH
    NotEligible,       ///< 4.0, an added code of class NE
};

/// The groups the rates are computed from. P, NC and O have no code among the program's six;
/// codes added in the settings bring them.
enum class AaporClass {
    I,   ///< complete interviews
    P,   ///< partial interviews
    R,   ///< refusals and break-offs
    NC,  ///< non-contacts at a known household (an answering machine)
    O,   ///< other eligible non-interviews (an appointment)
    UH,  ///< unknown if household
    UO,  ///< unknown, other
    NE,  ///< not eligible
};

/// Every class, in the order the figures list them.
inline constexpr AaporClass kAaporClasses[] = {AaporClass::I,  AaporClass::P, AaporClass::R,
                                               AaporClass::NC, AaporClass::O, AaporClass::UH,
                                               AaporClass::UO, AaporClass::NE};

/// A result code as typed, or none for a number nobody has worked on yet.
using Code = std::optional<std::int32_t>;

/// The code's disposition: the program's six by their meaning, the codes the current code
/// book adds (CodeBook::current()) by their class, any other code 3.90.
Disposition dispositionOf(Code code);
AaporClass classOf(Disposition disposition);
/// classOf(dispositionOf(code)).
AaporClass classOf(Code code);
/// AAPOR's number of the disposition ("1.1", "3.12, 3.13" ...).
std::string_view aaporNumber(Disposition disposition);

/// The legend text of a code: the result-code table's text or the current code book's,
/// "Не обработан" for no code, and an empty text for a code neither knows.
std::string legendOf(Code code);

/// Whether the code is one of the program's six (1 to 5 and 99), which no code book changes.
bool isOwnCode(std::int32_t code);

/// Whether the code is one of the legend: the program's six or one the current code book
/// adds.
bool isLegendCode(std::int32_t code);

/// The legend's codes in the order the figures list them: the program's six ascending, then
/// the codes the current code book adds, ascending.
std::vector<std::int32_t> legendCodes();

/// What the figures (the window, its printout, quorlen-report's table) call a code the
/// legend does not name, in place of its legend text.
inline constexpr std::string_view kUnlistedCodeText = "(код не из легенды)";

/// The class's name as the rates' formulas write it: "I", "P", "R", "NC", "O", "UH", "UO", "NE".
std::string_view className(AaporClass c);

/// How many numbers fall in each class. The classes without a code among the program's six
/// come last, so that counts written out in order read I, R, UH, UO, NE first.
struct ClassCounts {
    std::int64_t i = 0;
    std::int64_t r = 0;
    std::int64_t uh = 0;
    std::int64_t uo = 0;
    std::int64_t ne = 0;
    std::int64_t p = 0;
    std::int64_t nc = 0;
    std::int64_t o = 0;

    void add(AaporClass c, std::int64_t count = 1);
    std::int64_t of(AaporClass c) const;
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
    /// The codes of the legend, always, in legendCodes' order; then every other code that
    /// occurs, ascending; then the numbers without a code.
    std::vector<CodeCount> codes;
    ClassCounts classes;
    RateValues rates;
    /// e as the rates used it, with its method.
    Eligibility eligibility;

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
