/*
 * Turns a plan into a sample in fixed stages: refuse a bad plan, build a bitset frame per
 * exchange, split the size, draw within each stratum, then shuffle and deal. The arrays of
 * stations, frames, measures, strata and parts all run parallel to plan.exchanges, and the index h
 * ties them together. Each stratum and the final deal use their own SampleRandom stream under the
 * plan's seed, so the order of exchanges and of random calls is part of the result.
 */
#include "Draw.h"

#include <array>
#include <bitset>
#include <numeric>

#include "Allocation.h"
#include "BlacklistScan.h"
#include "PlanError.h"
#include "SampleRandom.h"
#include "phonelist/DoNotCallList.h"

namespace sample {

namespace {

using phonelist::kNumbersPerExchange;
using Numbers = std::bitset<kNumbersPerExchange>;
constexpr int kBankSize = 100;
constexpr int kBanks = kNumbersPerExchange / kBankSize;

int fullBanks(const Numbers& listed) {
    int full = 0;
    for (int bank = 0; bank < kBanks; ++bank) {
        bool all = true;
        for (int i = bank * kBankSize; i < (bank + 1) * kBankSize && all; ++i) {
            all = listed[static_cast<std::size_t>(i)];
        }
        if (all) ++full;
    }
    return full;
}

// The first `count` numbers of a partial Fisher-Yates shuffle of the frame: each subset of
// that size equally likely.
void drawFromStratum(const Numbers& frame, std::uint32_t count, std::uint32_t stratum,
                     SampleRandom& random, std::vector<SampledNumber>& into) {
    std::array<std::uint16_t, kNumbersPerExchange> numbers;
    std::uint32_t n = 0;
    // Without a branch: every index is written, and only those of the frame are kept.
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Since n never exceeds i, the write stays in bounds. A number outside the frame is
        // overwritten by the next: a frame of 0 and 2 leaves 0, 2 and n = 2.
        numbers[n] = static_cast<std::uint16_t>(i);
        n += frame[i] ? 1U : 0U;
    }
    // Needs count <= n, or n - i would reach 0. The available-size check in drawSample provides
    // for this.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t j = i + random.below(n - i);
        std::swap(numbers[i], numbers[j]);
        into.push_back({stratum, numbers[i], 0});
    }
}

}  // namespace

Sample drawSample(const SamplePlan& plan, std::string_view blacklistText,
                  const phonelist::DoNotCallList& doNotCall) {
    if (const std::string refusal = planRefusal(plan); !refusal.empty()) throw PlanError(refusal);

    std::vector<std::int32_t> stations;
    stations.reserve(plan.exchanges.size());
    for (const PlanExchange& exchange : plan.exchanges) stations.push_back(exchange.station);
    const std::vector<Numbers> blacklisted = numbersInTextOfEach(stations, blacklistText);
    const std::vector<Numbers> neverCall = doNotCall.exchangeNumbersOfEach(stations);

    Sample sample;
    sample.replicates = plan.replicates;
    std::vector<Numbers> frames(stations.size());
    std::vector<std::uint64_t> measures(stations.size());
    std::uint64_t total = 0;
    for (std::size_t h = 0; h < stations.size(); ++h) {
        frames[h] = ~(blacklisted[h] | neverCall[h]);
        Stratum stratum;
        stratum.station = stations[h];
        // Only the blacklist counts here: a bank filled by both lists together is out of the frame
        // but is not an empty bank.
        stratum.emptyBanks = static_cast<std::uint16_t>(fullBanks(blacklisted[h]));
        stratum.frameSize = static_cast<std::uint32_t>(frames[h].count());
        sample.strata.push_back(stratum);
        // The share is in hundredths of a percent, so 8000 free numbers at share 5000 measure
        // 40000000, worth 4000 numbers once divided by kWholeExchange.
        measures[h] = std::uint64_t{stratum.frameSize} * plan.exchanges[h].share;
        total += measures[h];
    }
    // The shares may leave less of the area than the frame holds: the size is measured
    // against what the area's part of each exchange holds.
    const std::uint64_t available = total / kWholeExchange;
    // With size at most total / kWholeExchange, no quota exceeds its exchange's frame times its
    // share, so even a part rounded up fits the frame.
    if (available < plan.size) {
        throw PlanError(
            "Нельзя выбрать " + std::to_string(plan.size) + " номеров: в основе выборки " +
            (available == 0 ? std::string("не осталось ни одного номера")
                            : "только " + std::to_string(available) + " с учётом долей станций") +
            " (номера черного списка и списка «Не звонить» в основу выборки не входят).");
    }

    const std::vector<std::uint32_t> parts = proportionalAllocation(measures, plan.size);
    std::vector<SampledNumber> drawn;
    drawn.reserve(plan.size);
    for (std::size_t h = 0; h < stations.size(); ++h) {
        sample.strata[h].allocated = parts[h];
        // The offset of 1 keeps stream 0 for the dealer. A separate stream per stratum means that
        // drawing more from one does not shift the numbers of another.
        SampleRandom random(plan.seed, std::uint64_t{h} + 1);
        drawFromStratum(frames[h], parts[h], static_cast<std::uint32_t>(h), random, drawn);
    }

    // Stream 0 deals the replicates: a full shuffle, then every R-th number to each.
    SampleRandom dealer(plan.seed, 0);
    for (std::size_t i = drawn.size(); i > 1; --i) {
        const std::uint32_t j = dealer.below(static_cast<std::uint32_t>(i));
        std::swap(drawn[i - 1], drawn[j]);
    }
    sample.numbers.reserve(drawn.size());
    for (std::uint16_t r = 0; r < plan.replicates; ++r) {
        // Ten numbers in three replicates go as positions 0, 3, 6, 9, then 1, 4, 7, then 2, 5, 8.
        // The output is thus grouped by replicate, an order the plan file relies on.
        for (std::size_t i = r; i < drawn.size(); i += plan.replicates) {
            SampledNumber number = drawn[i];
            number.replicate = r;
            sample.numbers.push_back(number);
        }
    }
    return sample;
}

}  // namespace sample
