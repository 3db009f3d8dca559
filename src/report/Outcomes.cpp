#include "Outcomes.h"

#include <algorithm>
#include <map>

#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneNumber.h"

namespace report {

namespace {

constexpr std::string_view kNotWorkedLegend = "Не обработан";

/// The legend's codes in ascending order, as the code table lists them.
std::vector<std::int32_t> legendCodes() {
    std::vector<std::int32_t> codes;
    for (const auto& entry : phonelist::resultCodes()) codes.push_back(entry.code);
    std::sort(codes.begin(), codes.end());
    return codes;
}

bool isLegendCode(std::int32_t code) {
    for (const auto& entry : phonelist::resultCodes()) {
        if (entry.code == code) return true;
    }
    return false;
}

}  // namespace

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
            return Disposition::OtherUnknown;
    }
}

AaporClass classOf(Disposition disposition) {
    switch (disposition) {
        case Disposition::Complete:
            return AaporClass::I;
        case Disposition::Refusal:
            return AaporClass::R;
        case Disposition::NoAnswer:
        case Disposition::NotAttempted:
            return AaporClass::UH;
        case Disposition::OtherUnknown:
            return AaporClass::UO;
        case Disposition::QuotaFilled:
        case Disposition::NotHousehold:
        case Disposition::NonWorking:
            return AaporClass::NE;
    }
    return AaporClass::UO;
}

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
    }
    return {};
}

std::string legendOf(Code code) {
    if (!code) return std::string(kNotWorkedLegend);
    for (const auto& entry : phonelist::resultCodes()) {
        if (entry.code == *code) return std::string(entry.legend);
    }
    return {};
}

std::string_view className(AaporClass c) {
    switch (c) {
        case AaporClass::I:
            return "I";
        case AaporClass::R:
            return "R";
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

void ClassCounts::add(AaporClass c, std::int64_t count) {
    switch (c) {
        case AaporClass::I:
            i += count;
            return;
        case AaporClass::R:
            r += count;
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
    return *this;
}

std::optional<double> Summary::shareOf(const CodeCount& line) const {
    return ratio(static_cast<double>(line.count), static_cast<double>(numbers));
}

namespace {

/// Puts the code lines in their order: legend codes, other codes, no code.
bool linesInOrder(const CodeCount& a, const CodeCount& b) {
    if (!a.code || !b.code) return a.code.has_value() && !b.code.has_value();
    const bool aLegend = isLegendCode(*a.code);
    const bool bLegend = isLegendCode(*b.code);
    if (aLegend != bLegend) return aLegend;
    return *a.code < *b.code;
}

void addLine(std::vector<CodeCount>& lines, Code code, std::int64_t count) {
    for (CodeCount& line : lines) {
        if (line.code == code) {
            line.count += count;
            return;
        }
    }
    lines.push_back({code, legendOf(code), count});
}

Summary emptySummary(const std::string& name) {
    Summary summary;
    summary.name = name;
    for (std::int32_t code : legendCodes()) summary.codes.push_back({code, legendOf(code), 0});
    summary.codes.push_back({std::nullopt, legendOf(std::nullopt), 0});
    summary.rates = ratesOf(summary.classes);
    return summary;
}

}  // namespace

void Summary::add(const Summary& other) {
    numbers += other.numbers;
    worked += other.worked;
    completes += other.completes;
    for (const CodeCount& line : other.codes) addLine(codes, line.code, line.count);
    std::sort(codes.begin(), codes.end(), linesInOrder);
    classes += other.classes;
    rates = ratesOf(classes);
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
    lines.emplace_back(std::nullopt, notWorked);
    return summaryOfCounts(name, lines);
}

Summary summaryOfCounts(const std::string& name,
                        const std::vector<std::pair<Code, std::int64_t>>& counts) {
    Summary summary = emptySummary(name);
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
        summary.classes.add(classOf(dispositionOf(code)), count);
        addLine(summary.codes, code, count);
    }
    summary.numbers += notWorked;
    summary.classes.uh += notWorked;
    addLine(summary.codes, std::nullopt, notWorked);
    std::sort(summary.codes.begin(), summary.codes.end(), linesInOrder);
    summary.completes = summary.classes.i;
    summary.rates = ratesOf(summary.classes);
    return summary;
}

}  // namespace report
