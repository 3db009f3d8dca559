#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct ClassCounts;

/// How the survey's e (the share of eligible numbers among those of unknown eligibility) is
/// found.
enum class EligibilityMethod {
    Proportional,  ///< from the numbers whose eligibility is known
    Entered,       ///< the value a supervisor entered
};

/// The class counts as the rates' formulas read them (docs/outcomes.md).
struct RateTerms {
    double i = 0;
    double r = 0;
    double uh = 0;
    double uo = 0;
    double ne = 0;
    double p = 0;
    double nc = 0;
    double o = 0;
    /// e as a supervisor entered it; none for the proportional rule.
    std::optional<double> enteredE;

    /// The eligible numbers: interviews, partial ones and the eligible non-interviews.
    constexpr double eligible() const { return i + p + r + nc + o; }
    /// e, entered, or else the share of eligible numbers among those whose eligibility is
    /// known.
    constexpr std::optional<double> e() const;
    /// The eligible numbers and, as the rates 1 and 2 count them, all of unknown eligibility.
    constexpr double allUnknown() const { return eligible() + uh + uo; }
    /// The same with only the share e of those of unknown eligibility (rates 3 and 4); none
    /// without e.
    constexpr std::optional<double> estimated() const;
};

/// numerator / denominator, or none when the denominator is not above zero: a rate without a
/// basis is shown as "—", never as 0.
constexpr std::optional<double> ratio(double numerator, double denominator) {
    return denominator > 0 ? std::optional<double>(numerator / denominator) : std::nullopt;
}

constexpr std::optional<double> RateTerms::e() const {
    return enteredE ? enteredE : ratio(eligible(), eligible() + ne);
}

constexpr std::optional<double> RateTerms::estimated() const {
    const std::optional<double> share = e();
    return share ? std::optional<double>(eligible() + *share * (uh + uo)) : std::nullopt;
}

/// numerator / denominator where the denominator may be missing (no e to estimate it by).
constexpr std::optional<double> ratio(double numerator, std::optional<double> denominator) {
    return denominator ? ratio(numerator, *denominator) : std::nullopt;
}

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

/// AAPOR's rates, in the order they are shown. Adding a rate is a line here, its formula in
/// docs/outcomes.md and its expected values in the rates' test.
inline constexpr std::array kRates{
    Rate("RR1", "Доля опрошенных среди всех номеров, кроме заведомо не подходящих (RR1)",
         "I / ((I + P) + (R + NC + O) + (UH + UO))", ListLines::Show,
         [](const RateTerms& t) { return ratio(t.i, t.allUnknown()); }),
    Rate("RR2",
         "Доля опрошенных, считая и частичные интервью, среди всех номеров, кроме заведомо не "
         "подходящих (RR2)",
         "(I + P) / ((I + P) + (R + NC + O) + (UH + UO))", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.i + t.p, t.allUnknown()); }),
    // Without e (no number of known eligibility, none entered) the rates 3 and 4 have no
    // denominator.
    Rate("RR3",
         "То же, что RR1, но из номеров с неизвестной пригодностью учтена лишь доля e "
         "пригодных (RR3)",
         "I / ((I + P) + (R + NC + O) + e·(UH + UO))", ListLines::Show,
         [](const RateTerms& t) { return ratio(t.i, t.estimated()); }),
    Rate("RR4",
         "То же, что RR2, но из номеров с неизвестной пригодностью учтена лишь доля e "
         "пригодных (RR4)",
         "(I + P) / ((I + P) + (R + NC + O) + e·(UH + UO))", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.i + t.p, t.estimated()); }),
    Rate("COOP1",
         "Доля опрошенных среди тех, с кем говорили: опрошенные, частичные, отказы, прочие "
         "(COOP1)",
         "I / ((I + P) + R + O)", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.i, t.i + t.p + t.r + t.o); }),
    Rate("COOP2", "Доля опрошенных, считая и частичные интервью, среди тех, с кем говорили (COOP2)",
         "(I + P) / ((I + P) + R + O)", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.i + t.p, t.i + t.p + t.r + t.o); }),
    Rate("REF1", "Доля отказов среди всех номеров, кроме заведомо не подходящих (REF1)",
         "R / ((I + P) + (R + NC + O) + (UH + UO))", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.r, t.allUnknown()); }),
    Rate("REF2",
         "То же, что REF1, но из номеров с неизвестной пригодностью учтена лишь доля e "
         "пригодных (REF2)",
         "R / ((I + P) + (R + NC + O) + e·(UH + UO))", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.r, t.estimated()); }),
    Rate("CON1",
         "Доля номеров, где удалось поговорить: опрошенные, частичные, отказы, прочие (CON1)",
         "((I + P) + R + O) / ((I + P) + R + O + NC + (UH + UO))", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.i + t.p + t.r + t.o, t.allUnknown()); }),
    Rate("CON2",
         "То же, что CON1, но из номеров с неизвестной пригодностью учтена лишь доля e "
         "пригодных (CON2)",
         "((I + P) + R + O) / ((I + P) + R + O + NC + e·(UH + UO))", ListLines::Omit,
         [](const RateTerms& t) { return ratio(t.i + t.p + t.r + t.o, t.estimated()); }),
};

inline constexpr std::size_t kRateCount = kRates.size();

/// The value of each rate, in the order of kRates.
using RateValues = std::array<std::optional<double>, kRateCount>;

/// The terms of these counts, with e as the current code book (CodeBook::current()) finds it.
RateTerms termsOf(const ClassCounts& counts);

/// Every rate of these counts.
RateValues ratesOf(const ClassCounts& counts);

/// e as the rates used it, and how it was found.
struct Eligibility {
    std::optional<double> value;  ///< none when it cannot be estimated
    EligibilityMethod method = EligibilityMethod::Proportional;

    bool operator==(const Eligibility&) const = default;
};

/// e of these counts, as ratesOf uses it.
Eligibility eligibilityOf(const ClassCounts& counts);

/// e and its method as the figures show them beside the rates: "e = 0,62 (задано)",
/// "e = 0,80 (пропорционально)", "e = — (пропорционально)".
std::string eligibilityText(const Eligibility& e);

/// The method's key in JSON and the workbook: "entered" or "proportional".
std::string_view methodKey(EligibilityMethod method);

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
