/*
 * Counts a survey's cases again through the sample a plan drew: over the released replicates
 * together, replicate by replicate and stratum by stratum. sampleFigures works in two passes: the
 * drawn numbers leave a mark at the position of their case, then the cases are walked in the same
 * numbering and the mark decides which tallies take them. The plan comes from the first folder
 * that holds one, and surveySampleFigures turns a failure to load it into an error text.
 */
#include "SampleFigures.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>

#include "Rates.h"
#include "phonelist/PhoneNumber.h"

namespace report {

namespace {

/// The final codes of a line's cases, and its attempts, as they are met.
struct Tally {
    std::map<Code, std::int64_t> codes;
    std::int64_t attempts = 0;
    std::int64_t appointedOpen = 0;

    void add(Code code, std::uint32_t caseAttempts, bool appointed) {
        ++codes[code];
        attempts += caseAttempts;
        if (appointed && classOf(code) == AaporClass::UH) ++appointedOpen;
    }

    CaseFigures figures(const std::string& name) const {
        CaseFigures result = caseFiguresOfCounts(name, {codes.begin(), codes.end()}, attempts, {});
        if (appointedOpen > 0) {
            // As the survey counts them: someone asked to be called, so they are eligible.
            ClassCounts& classes = result.cases.classes;
            // The code table keeps its counts and only the classes move: uh 10 and o 4 with three
            // such cases become uh 7 and o 7. add counted UH codes alone, so no other class is
            // owed anything.
            classes.uh -= appointedOpen;
            classes.o += appointedOpen;
            // Both derive from the classes, so they are worked out again after the move.
            result.cases.rates = ratesOf(classes);
            result.cases.eligibility = eligibilityOf(classes);
        }
        return result;
    }
};

/// The exchange as the lists write it, without the number's own digits.
std::string exchangeName(std::int32_t station) {
    std::string text = phonelist::writtenForm(station, 0, 0);
    // The last six characters go; a shorter text is kept whole, which also keeps the unsigned
    // subtraction from wrapping.
    const std::size_t cut = text.size() >= 6 ? text.size() - 6 : text.size();
    return text.substr(0, cut);
}

}  // namespace

std::optional<SampleFigures> sampleFigures(const SurveyCases& survey, const sample::PlanFile& plan,
                                           const std::string& name) {
    if (!plan.sample || plan.handedOut.empty()) return std::nullopt;
    const sample::Sample& drawn = *plan.sample;
    SampleFigures figures;
    figures.replicates = drawn.replicates;
    // Replicates count as released from the lowest up: with three handed out, those at 0, 1 and 2
    // are.
    figures.releasedReplicates = static_cast<std::uint16_t>(plan.handedOut.size());
    figures.marks.resize(survey.caseCount());

    std::vector<std::int64_t> replicateDrawn(drawn.replicates, 0);
    std::vector<std::int64_t> stratumDrawn(drawn.strata.size(), 0);
    for (const sample::SampledNumber& number : drawn.numbers) {
        ++replicateDrawn[number.replicate];
        const bool released = number.replicate < figures.releasedReplicates;
        // A replicate's drawn count takes all its numbers, a stratum's only the released ones, to
        // match the cases its line tallies.
        if (released) ++stratumDrawn[number.stratum];
        const std::optional<std::uint32_t> place = survey.caseOf(drawn.writtenForm(number));
        if (!place) continue;
        const double chance = drawn.probability(number);
        // A chance of 0.008 gives the weight 125; a chance of zero gives 0 instead of an infinite
        // weight.
        figures.marks[*place] =
            SampleMark{number.replicate, number.stratum, chance > 0 ? 1.0 / chance : 0.0, released};
    }

    Tally all;
    std::vector<Tally> replicates(drawn.replicates);
    std::vector<Tally> strata(drawn.strata.size());
    std::uint32_t place = 0;
    survey.forEachCase([&](const CaseLine& line) {
        // The position must advance for every case, before any return, or later cases would read
        // another case's mark.
        const std::optional<SampleMark>& mark = figures.marks[place++];
        if (!mark) {
            ++figures.outsideCases;
            return;
        }
        const bool appointed = survey.hasAppointment(line.number);
        // Comes before the release check, so that a replicate not yet released still shows its
        // cases on its own line.
        replicates[mark->replicate].add(line.code, line.attempts, appointed);
        if (!mark->released) {
            ++figures.unreleasedCases;
            return;
        }
        all.add(line.code, line.attempts, appointed);
        strata[mark->stratum].add(line.code, line.attempts, appointed);
    });

    figures.released = all.figures(name);
    // The tallies know nothing of interviewers, so the days are taken from the whole survey.
    figures.released.days = survey.figures(name).days;
    for (std::uint16_t r = 0; r < drawn.replicates; ++r) {
        const std::string lineName = std::to_string(r + 1);
        figures.replicateLines.push_back(SampleLine{lineName, replicateDrawn[r],
                                                    r < figures.releasedReplicates,
                                                    replicates[r].figures(lineName).cases});
    }
    for (std::size_t h = 0; h < drawn.strata.size(); ++h) {
        const std::string lineName = exchangeName(drawn.strata[h].station);
        figures.strataLines.push_back(
            SampleLine{lineName, stratumDrawn[h], true, strata[h].figures(lineName).cases});
    }
    return figures;
}

std::optional<sample::PlanFile> surveyPlanFile(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::error_code error;
        // With an error code these checks do not throw: a path that cannot be examined is passed
        // over like one that is no folder.
        if (!std::filesystem::is_directory(path, error)) continue;
        const std::string file = sample::planFilePath(path);
        if (!std::filesystem::exists(file, error)) continue;
        return sample::loadPlanFile(file);
    }
    return std::nullopt;
}

std::optional<SampleFigures> surveySampleFigures(const SurveyCases& survey,
                                                 const std::vector<std::string>& paths,
                                                 const std::string& name, std::string& error) {
    try {
        if (const std::optional<sample::PlanFile> plan = surveyPlanFile(paths))
            return sampleFigures(survey, *plan, name);
    } catch (const std::exception& e) {
        error = e.what();
    }
    return std::nullopt;
}

std::string weightText(double weight) {
    // to_chars is the same in every locale; the exports' readers want the decimal comma.
    char text[48];
    // 125.5 is written "125.500000", then cut to "125.5"; 100 becomes "100." and then "100", since
    // the zeros are stripped no further than the point.
    const auto end =
        std::to_chars(text, text + sizeof text, weight, std::chars_format::fixed, 6).ptr;
    std::string out(text, end);
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    for (char& c : out) {
        if (c == '.') c = ',';
    }
    return out;
}

}  // namespace report
