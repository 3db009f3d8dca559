#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct ClassCounts;

/// The class counts as the rates' formulas read them (docs/outcomes.md).
struct RateTerms {
    double i = 0;
    double r = 0;
    double uh = 0;
    double uo = 0;
    double ne = 0;

    /// e, the share of eligible numbers among those whose eligibility is known.
    constexpr std::optional<double> e() const;
};

/// numerator / denominator, or none when the denominator is not above zero: a rate without a
/// basis is shown as "—", never as 0.
constexpr std::optional<double> ratio(double numerator, double denominator) {
    return denominator > 0 ? std::optional<double>(numerator / denominator) : std::nullopt;
}

constexpr std::optional<double> RateTerms::e() const { return ratio(i + r, i + r + ne); }

/// Whether the lines per list of a folder (the window's and the terminal's table) show a
/// rate beside the list's counts; every summary of a list or a folder shows all of them.
enum class ListLines { Omit, Show };

/// One of AAPOR's rates. Every part that shows rates reads them from kRates: the results
/// window, its printout, quorlen-report's table and JSON, the workbook's summary sheet.
struct Rate {
    using Value = std::optional<double> (*)(const RateTerms& terms);

    // A constructor rather than an aggregate, so that a rate without its value, or any other
    // part, does not compile.
    constexpr Rate(std::string_view rateName, std::string_view rateHint,
                   std::string_view rateFormula, ListLines rateLines, Value rateValue)
        : name(rateName),
          hint(rateHint),
          formula(rateFormula),
          lines(rateLines),
          value(rateValue) {}

    std::string_view name;     ///< "RR1": its heading everywhere, and its key in JSON
    std::string_view hint;     ///< what it tells, for its tool tip
    std::string_view formula;  ///< as docs/outcomes.md writes it (see docLine)
    ListLines lines;
    Value value;  ///< from the class counts; none where the denominator is 0
};

/// AAPOR's rates with P, NC and O zero (no code stands for them), in the order they are
/// shown. Adding a rate is a line here, its formula in docs/outcomes.md and its expected
/// values in the rates' test.
inline constexpr std::array kRates{
    Rate("RR1", "Доля опрошенных среди всех номеров, кроме заведомо не подходящих (RR1)",
         "I / (I + R + UH + UO)", ListLines::Show,
         [](const RateTerms& t) { return ratio(t.i, t.i + t.r + t.uh + t.uo); }),
    Rate("RR3",
         "То же, но из номеров с неизвестной пригодностью учтена лишь оценённая доля пригодных "
         "(RR3)",
         "I / (I + R + e·(UH + UO)),   e = (I + R) / (I + R + NE)", ListLines::Show,
         // Without a single number of known eligibility there is nothing to estimate e from.
         [](const RateTerms& t) {
             const auto e = t.e();
             return e ? ratio(t.i, t.i + t.r + *e * (t.uh + t.uo)) : std::nullopt;
         }),
    Rate("COOP1", "Доля опрошенных среди тех, с кем говорили: опрошенные и отказы (COOP1)",
         "I / (I + R)", ListLines::Omit, [](const RateTerms& t) { return ratio(t.i, t.i + t.r); }),
    Rate("REF1", "Доля отказов среди всех номеров, кроме заведомо не подходящих (REF1)",
         "R / (I + R + UH + UO)", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.r, t.i + t.r + t.uh + t.uo); }),
    Rate("CON1", "Доля номеров, где удалось поговорить: опрошенные и отказы (CON1)",
         "(I + R) / (I + R + UH + UO)", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.i + t.r, t.i + t.r + t.uh + t.uo); }),
};

inline constexpr std::size_t kRateCount = kRates.size();

/// The value of each rate, in the order of kRates.
using RateValues = std::array<std::optional<double>, kRateCount>;

/// Every rate of these counts.
RateValues ratesOf(const ClassCounts& counts);

/// The rates that the lines per list show (ListLines::Show), as places in kRates.
std::vector<std::size_t> listLineRates();

/// The place of a rate in kRates by its name, for the few that name one; a name that is not
/// a rate does not compile.
consteval std::size_t rateIndex(std::string_view name) {
    for (std::size_t k = 0; k < kRates.size(); ++k) {
        if (kRates[k].name == name) return k;
    }
    throw "no such rate";
}

/// The rate's line in docs/outcomes.md: its name padded to the longest, " = ", its formula
/// ("RR1   = I / (I + R + UH + UO)").
std::string docLine(const Rate& rate);

}  // namespace report
