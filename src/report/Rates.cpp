/*
 * Turns class counts into the rates of kRates and into e, the share of eligible numbers, and words
 * e for the figures. Both calculations go through termsOf, which joins the counts with the e
 * entered in the current code book, so results depend on that shared book as well as on the
 * arguments. The formulas stay in kRates and are applied here in its order.
 */
#include "Rates.h"

#include <algorithm>
#include <cstdio>

#include "CodeBook.h"
#include "Outcomes.h"

namespace report {

RateTerms termsOf(const ClassCounts& counts) {
    RateTerms terms;
    terms.i = static_cast<double>(counts.i);
    terms.r = static_cast<double>(counts.r);
    terms.uh = static_cast<double>(counts.uh);
    terms.uo = static_cast<double>(counts.uo);
    terms.ne = static_cast<double>(counts.ne);
    terms.p = static_cast<double>(counts.p);
    terms.nc = static_cast<double>(counts.nc);
    terms.o = static_cast<double>(counts.o);
    terms.enteredE = CodeBook::current().enteredE();
    return terms;
}

RateValues ratesOf(const ClassCounts& counts) {
    const RateTerms terms = termsOf(counts);
    RateValues values;
    for (std::size_t k = 0; k < kRateCount; ++k) values[k] = kRates[k].value(terms);
    return values;
}

// Asks the code book afresh, so the value matches an earlier ratesOf only if the current book has
// not changed in between.
Eligibility eligibilityOf(const ClassCounts& counts) {
    const RateTerms terms = termsOf(counts);
    return {terms.e(),
            terms.enteredE ? EligibilityMethod::Entered : EligibilityMethod::Proportional};
}

std::string eligibilityText(const Eligibility& e) {
    std::string value = "—";
    if (e.value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", *e.value);
        value = text;
        std::replace(value.begin(), value.end(), '.', ',');
    }
    return "e = " + value +
           (e.method == EligibilityMethod::Entered ? " (задано)" : " (пропорционально)");
}

std::string_view methodKey(EligibilityMethod method) {
    return method == EligibilityMethod::Entered ? "entered" : "proportional";
}

std::vector<std::size_t> listLineRates() {
    std::vector<std::size_t> shown;
    for (std::size_t k = 0; k < kRateCount; ++k) {
        if (kRates[k].lines == ListLines::Show) shown.push_back(k);
    }
    return shown;
}

std::string docLine(const Rate& rate) {
    // The longest name has five characters (COOP1), so RR1 gets two spaces before " = ".
    std::size_t longest = 0;
    for (const Rate& each : kRates) longest = std::max(longest, each.name.size());
    std::string line(rate.name);
    line.resize(longest, ' ');
    line += " = ";
    line += rate.formula;
    return line;
}

}  // namespace report
