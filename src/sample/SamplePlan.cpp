/*
 * Checks a plan against its bounds, stopping at the first rule broken so that the user gets one
 * message, and makes seeds for new plans.
 */
#include "SamplePlan.h"

#include <random>
#include <unordered_set>

namespace sample {

std::string planRefusal(const SamplePlan& plan) {
    if (plan.exchanges.empty()) return "В плане выборки нет ни одной станции.";
    if (plan.exchanges.size() > kMaxExchanges) {
        return "В плане выборки слишком много станций: " + std::to_string(plan.exchanges.size()) +
               ", можно не больше " + std::to_string(kMaxExchanges) + ".";
    }
    // The number of exchanges is already bounded above, which bounds this set too.
    std::unordered_set<std::int32_t> seen;
    for (const PlanExchange& exchange : plan.exchanges) {
        if (exchange.station < 0) {
            return "Номер станции " + std::to_string(exchange.station) +
                   " не может быть отрицательным.";
        }
        // A second mention is refused even when its share differs from the first.
        if (!seen.insert(exchange.station).second) {
            return "Станция " + std::to_string(exchange.station) +
                   " названа в плане выборки дважды.";
        }
        // A share of 2550 means 25.5 %; 0 is refused, so an exchange that is not wanted has to be
        // left out of the plan.
        if (exchange.share < 1 || exchange.share > kWholeExchange) {
            return "Доля станции " + std::to_string(exchange.station) +
                   " должна быть от 0,01 % до 100 %.";
        }
    }
    if (plan.size < 1 || plan.size > kMaxSampleSize) {
        return "Размер выборки должен быть от 1 до " + std::to_string(kMaxSampleSize) + ".";
    }
    if (plan.replicates < 1 || plan.replicates > kMaxReplicates) {
        return "Число частей выборки должно быть от 1 до " + std::to_string(kMaxReplicates) + ".";
    }
    // Keeps every replicate from being empty: 5 numbers in 5 replicates give one each, while a
    // sixth replicate would get none.
    if (plan.replicates > plan.size) {
        return "Частей выборки не может быть больше, чем номеров: " +
               std::to_string(plan.replicates) + " частей на " + std::to_string(plan.size) +
               " номеров.";
    }
    return {};
}

std::uint64_t freshSeed() {
    std::random_device device;
    // Two 32-bit outputs fill the 64-bit seed; which call supplies the upper half does not matter.
    return (std::uint64_t{device()} << 32U) | device();
}

}  // namespace sample
