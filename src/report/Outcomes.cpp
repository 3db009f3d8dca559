/*
 * Maps result codes to dispositions, classes and legends, and adds up numbers into summaries. A
 * code goes through dispositionOf to a Disposition and through classOf to an AaporClass; codes
 * outside the program's own are looked up in CodeBook::current(), so results depend on the book in
 * force at the call. summarize tallies a table by code and hands the tally to summaryOfCounts,
 * which fills the lines, classes and rates. Summary::add joins finished summaries and works out
 * the rates again from the joined classes.
 */
#include "Outcomes.h"

#include <algorithm>
#include <map>

#include "CodeBook.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneNumber.h"

namespace report {

namespace {

constexpr std::string_view kNotWorkedLegend = "Не обработан";

// Gives a book code a disposition that classOf turns back into the same class, so a class set in
// the book survives the round trip: NC becomes NonContact, which becomes NC again.
Disposition dispositionOfClass(AaporClass c) {
    switch (c) {
        case AaporClass::I:
            return Disposition::Complete;
        case AaporClass::P:
            return Disposition::Partial;
        case AaporClass::R:
            return Disposition::Refusal;
        case AaporClass::NC:
            return Disposition::NonContact;
        case AaporClass::O:
            return Disposition::OtherEligible;
        case AaporClass::UH:
            return Disposition::UnknownHousehold;
        case AaporClass::UO:
            return Disposition::OtherUnknown;
        case AaporClass::NE:
            return Disposition::NotEligible;
    }
    return Disposition::OtherUnknown;
}

}  // namespace

bool isOwnCode(std::int32_t code) {
    for (const auto& entry : phonelist::resultCodes()) {
        if (entry.code == code) return true;
    }
    return false;
}

// The program's codes come first in ascending order, then the book's in the order the book gives
// them; just the first part is sorted here.
std::vector<std::int32_t> legendCodes() {
    std::vector<std::int32_t> codes;
    for (const auto& entry : phonelist::resultCodes()) codes.push_back(entry.code);
    std::sort(codes.begin(), codes.end());
    for (const ExtraCode& extra : CodeBook::current().extraCodes()) codes.push_back(extra.code);
    return codes;
}

bool isLegendCode(std::int32_t code) {
    return isOwnCode(code) || CodeBook::current().extra(code) != nullptr;
}

// The program's own codes are matched before the book is asked, so a book entry cannot change
// their meaning. A code known to neither counts as OtherUnknown, and no code at all as
// NotAttempted.
Disposition dispositionOf(Code code) {
    if (!code) return Disposition::NotAttempted;
    switch (*code) {
        case 1:
            return Disposition::Complete;
        case 2:
            return Disposition::Refusal;
        case 3:
            return Disposition::NoAnswer;
        case 4:
            return Disposition::QuotaFilled;
        case 5:
            return Disposition::NotHousehold;
        case phonelist::kNotExistingCode:
            return Disposition::NonWorking;
        default:
            if (const ExtraCode* extra = CodeBook::current().extra(*code))
                return dispositionOfClass(extra->aaporClass);
            return Disposition::OtherUnknown;
    }
}

// Several dispositions share a class, so the step loses detail: NoAnswer and NotAttempted both
// become UH, and QuotaFilled, NotHousehold and NonWorking all become NE.
AaporClass classOf(Disposition disposition) {
    switch (disposition) {
        case Disposition::Complete:
            return AaporClass::I;
        case Disposition::Partial:
            return AaporClass::P;
        case Disposition::Refusal:
            return AaporClass::R;
        case Disposition::NonContact:
            return AaporClass::NC;
        case Disposition::OtherEligible:
            return AaporClass::O;
        case Disposition::NoAnswer:
        case Disposition::NotAttempted:
        case Disposition::UnknownHousehold:
            return AaporClass::UH;
        case Disposition::OtherUnknown:
            return AaporClass::UO;
        case Disposition::QuotaFilled:
        case Disposition::NotHousehold:
        case Disposition::NonWorking:
        case Disposition::NotEligible:
            return AaporClass::NE;
    }
    return AaporClass::UO;
}

AaporClass classOf(Code code) { return classOf(dispositionOf(code)); }

// The result is text to show, not a number to compute with: NoAnswer yields two numbers in one
// string.
std::string_view aaporNumber(Disposition disposition) {
    switch (disposition) {
        case Disposition::Complete:
            return "1.1";
        case Disposition::Refusal:
            return "2.11";
        case Disposition::NoAnswer:
            return "3.12, 3.13";
        case Disposition::NotAttempted:
            return "3.11";
        case Disposition::OtherUnknown:
            return "3.90";
        case Disposition::QuotaFilled:
            return "4.8";
        case Disposition::NotHousehold:
            return "4.51";
        case Disposition::NonWorking:
            return "4.31";
        case Disposition::Partial:
            return "1.2";
        case Disposition::NonContact:
            return "2.20";
        case Disposition::OtherEligible:
            return "2.30";
        case Disposition::UnknownHousehold:
            return "3.10";
        case Disposition::NotEligible:
            return "4.0";
    }
    return {};
}

// An empty result means that neither the program nor the book knows the code;
// CodeCount::shownLegend puts its own text in that place.
std::string legendOf(Code code) {
    if (!code) return std::string(kNotWorkedLegend);
    for (const auto& entry : phonelist::resultCodes()) {
        if (entry.code == *code) return std::string(entry.legend);
    }
    if (const ExtraCode* extra = CodeBook::current().extra(*code)) return extra->legend;
    return {};
}

std::string_view className(AaporClass c) {
    switch (c) {
        case AaporClass::I:
            return "I";
        case AaporClass::P:
            return "P";
        case AaporClass::R:
            return "R";
        case AaporClass::NC:
            return "NC";
        case AaporClass::O:
            return "O";
        case AaporClass::UH:
            return "UH";
        case AaporClass::UO:
            return "UO";
        case AaporClass::NE:
            return "NE";
    }
    return {};
}

std::string CodeCount::shownLegend() const {
    return legend.empty() ? std::string(kUnlistedCodeText) : legend;
}

// This switch, of and operator+= must each handle every class. One left out of operator+= would
// vanish when summaries are joined, without any message.
void ClassCounts::add(AaporClass c, std::int64_t count) {
    switch (c) {
        case AaporClass::I:
            i += count;
            return;
        case AaporClass::P:
            p += count;
            return;
        case AaporClass::R:
            r += count;
            return;
        case AaporClass::NC:
            nc += count;
            return;
        case AaporClass::O:
            o += count;
            return;
        case AaporClass::UH:
            uh += count;
            return;
        case AaporClass::UO:
            uo += count;
            return;
        case AaporClass::NE:
            ne += count;
            return;
    }
}

ClassCounts& ClassCounts::operator+=(const ClassCounts& other) {
    i += other.i;
    r += other.r;
    uh += other.uh;
    uo += other.uo;
    ne += other.ne;
    p += other.p;
    nc += other.nc;
    o += other.o;
    return *this;
}

std::int64_t ClassCounts::of(AaporClass c) const {
    switch (c) {
        case AaporClass::I:
            return i;
        case AaporClass::P:
            return p;
        case AaporClass::R:
            return r;
        case AaporClass::NC:
            return nc;
        case AaporClass::O:
            return o;
        case AaporClass::UH:
            return uh;
        case AaporClass::UO:
            return uo;
        case AaporClass::NE:
            return ne;
    }
    return 0;
}

// The base is all the numbers, those without a code included, not just the worked ones.
std::optional<double> Summary::shareOf(const CodeCount& line) const {
    return ratio(static_cast<double>(line.count), static_cast<double>(numbers));
}

namespace {

/// Where a code line stands: the program's six, the codes the book adds, other codes, no
/// code.
int groupOf(const Code& code) {
    // No code gets the highest group, so its line stands last. Own codes are tested before the
    // book, in the same order as in dispositionOf.
    if (!code) return 3;
    if (isOwnCode(*code)) return 0;
    return CodeBook::current().extra(*code) != nullptr ? 1 : 2;
}

/// Puts the code lines in their order: legend codes, other codes, no code.
bool linesInOrder(const CodeCount& a, const CodeCount& b) {
    const int aGroup = groupOf(a.code);
    const int bGroup = groupOf(b.code);
    if (aGroup != bGroup) return aGroup < bGroup;
    // Both codes are of the same group here, so either both have a value or neither has. Two lines
    // without a code compare as equal, which std::sort needs for a valid order.
    return a.code && *a.code < *b.code;
}

// Keeps one line per code, with no code as a key of its own. A new line goes to the end, so
// callers sort once they have added everything.
void addLine(std::vector<CodeCount>& lines, Code code, std::int64_t count) {
    for (CodeCount& line : lines) {
        if (line.code == code) {
            line.count += count;
            return;
        }
    }
    lines.push_back({code, legendOf(code), count});
}

// Every legend code and the line for no code start at zero, so a summary shows them even when no
// number has them.
Summary emptySummary(const std::string& name) {
    Summary summary;
    summary.name = name;
    for (std::int32_t code : legendCodes()) summary.codes.push_back({code, legendOf(code), 0});
    summary.codes.push_back({std::nullopt, legendOf(std::nullopt), 0});
    summary.rates = ratesOf(summary.classes);
    summary.eligibility = eligibilityOf(summary.classes);
    return summary;
}

}  // namespace

void Summary::add(const Summary& other) {
    numbers += other.numbers;
    worked += other.worked;
    completes += other.completes;
    // Adds up line by line, so a code present in just one of the summaries gets its own line here.
    for (const CodeCount& line : other.codes) addLine(codes, line.code, line.count);
    std::sort(codes.begin(), codes.end(), linesInOrder);
    classes += other.classes;
    // Rates cannot be added or averaged, since the summaries differ in size. They are worked out
    // from the summed classes, so this has to follow the addition above.
    rates = ratesOf(classes);
    eligibility = eligibilityOf(classes);
}

Summary summarize(const phonelist::PhoneTable& table, const std::string& name) {
    std::map<std::int32_t, std::int64_t> counts;
    std::int64_t notWorked = 0;
    phonelist::forEachNumber(table, [&](const phonelist::NumberSlot& slot) {
        if (slot.code) {
            ++counts[*slot.code];
        } else {
            ++notWorked;
        }
    });
    std::vector<std::pair<Code, std::int64_t>> lines(counts.begin(), counts.end());
    // Added even when it is zero; summaryOfCounts passes over counts that are not positive.
    lines.emplace_back(std::nullopt, notWorked);
    return summaryOfCounts(name, lines);
}

Summary summaryOfCounts(const std::string& name,
                        const std::vector<std::pair<Code, std::int64_t>>& counts) {
    Summary summary = emptySummary(name);
    // The input may name a code more than once and in any order; the map merges the repeats before
    // the lines and classes are filled.
    std::map<std::int32_t, std::int64_t> byCode;
    std::int64_t notWorked = 0;
    for (const auto& [code, count] : counts) {
        if (count <= 0) continue;
        if (code) {
            byCode[*code] += count;
        } else {
            notWorked += count;
        }
    }
    for (const auto& [code, count] : byCode) {
        summary.numbers += count;
        summary.worked += count;
        // For 10 numbers with code 1, 5 with code 3 and 5 without a code, numbers becomes 20 and
        // worked 15; the class i gets 10, and uh gets 5 here and 5 more below.
        summary.classes.add(classOf(code), count);
        addLine(summary.codes, code, count);
    }
    summary.numbers += notWorked;
    // The same class that classOf gives for no code, written directly. These numbers count in
    // numbers but not in worked.
    summary.classes.uh += notWorked;
    addLine(summary.codes, std::nullopt, notWorked);
    std::sort(summary.codes.begin(), summary.codes.end(), linesInOrder);
    summary.completes = summary.classes.i;
    summary.rates = ratesOf(summary.classes);
    summary.eligibility = eligibilityOf(summary.classes);
    return summary;
}

}  // namespace report
